// The import of a large value on both databases: held once on its way from
// the document to the database (what the import itself holds, counted),
// read byte for byte as Python's XML reader (expat) reads the document,
// whatever stands where the reading cuts it (references, CR LF pairs,
// characters of four bytes, "]]"), left alone when imported again (the
// database compares it with the stored one), written when it changes, and
// exported back byte for byte. And many long names, written in statements
// of a bounded size.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "configstore/internal/vxConfigManagerImportReader.h"
#include "configstore/vxConfigManager.h"
#include "platform/base/vxCodePage.h"
#include "tests/configstore/vxConfigStoreFixture.h"
#include "tests/configstore/vxExportTestSupport.h"
#include "tests/configstore/vxHeapPeak.h"
#include "tests/configstore/vxPythonPeer.h"

namespace {

using namespace vxStoreTest;

std::string Text(const ustring& Value) { return WideToUtf8(Value); }

// A document of one node holding the value Value (as the document writes
// it) with a change user, and a small value after it.
std::string Document(const std::string& Value) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<k7Document FormatVersion=\"1.5\" Type=\"Default\">"
         "<Content RootNode=\"/large\"><Property Name=\"v\" DataType=\"UCS2STR\" User=\"doc\" "
         "Date=\"2024-02-29 13:14:15\">" +
         Value + "</Property><Property Name=\"after\" DataType=\"INT\">1</Property></Content></k7Document>\n";
}

class ConfigImportLarge : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    if (IsSkipped()) return;
    Store = OpenStore();
    // A first import reads the product's release from the program's file
    // (once a process, the file held while it is read): it is not what an
    // import holds, so the tests' imports come after it.
    ASSERT_TRUE(Import("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<k7Document FormatVersion=\"1.5\" Type=\"Default\">"
                       "<Content RootNode=\"/first\"><Property Name=\"w\" DataType=\"UCS2STR\">first</Property>"
                       "</Content></k7Document>\n"))
        << Text(Store->Message.Get());
  }
  bool Import(const std::string& Bytes) {
    TTestTempDir::WriteBytes(Dir.File("in.xml"), Bytes);
    ustring info;
    return Store->Import(ustring(), Dir.WideFile("in.xml"), info, nullptr, true, false, false, false, false);
  }
  // The stored text of /large's value v, in UTF-8, and its change user.
  std::string Stored() {
    return Text(Database().Row(u"SELECT KEYVALUE FROM vx_configuration WHERE KEYNAME = 'v'").at(0));
  }
  ustring ChangeUser() { return Database().Row(u"SELECT CHANGEUSER FROM vx_configuration WHERE KEYNAME = 'v'").at(0); }
  // The text of the Property element v of the document File as Python's
  // XML reader gives it, CR LF for every LF where it holds no
  // CR LF (as a text value is stored).
  static std::string AsPythonReadsIt(const std::string& File) {
    return vxTest::RunPython("import xml.etree.ElementTree as ET\n"
                             "for f in inputs:\n"
                             "    t = ET.parse(f.decode()).getroot().find(\"Content/Property[@Name='v']\").text\n"
                             "    out((t if '\\r\\n' in t else t.replace('\\n', '\\r\\n')).encode())\n",
                             {File})
        .at(0);
  }

  TTestTempDir Dir;
  std::unique_ptr<TvxConfigManager> Store;
};

// The store's own text of a large value, where the import reads it in
// pieces cut at every place of a unit of 71 bytes: every reference, CR LF
// pair, four-byte character and "]]" stands at a piece's or a block's end
// somewhere.
TEST_P(ConfigImportLarge, ALargeValueIsStoredAsTheDocumentReadsAndComesBackByteForByte) {
  const std::string unit =
      "a&amp;b&lt;&gt;c&quot;&#x1F600;\xF0\x9F\x98\x80]]&gt;]&#13;&#10;\r\n\rd&#65;\xC3\xA4&apos;e ";
  ASSERT_EQ(unit.size(), 71u);
  std::string value;
  while (value.size() < 6 * TImportReader::DefaultLargeText + 12345) value += unit;
  ASSERT_TRUE(Import(Document(value))) << Text(Store->Message.Get());
  const std::string expected = AsPythonReadsIt(Dir.File("in.xml"));
  ASSERT_GT(expected.size(), 2 * TImportReader::DefaultLargeText);
  EXPECT_TRUE(Stored() == expected);
  EXPECT_EQ(Text(Store->GetConfigValue(u"/large", u"after", Variant(0), false).AsString()), "1");

  // Exported and read by Python: the same text.
  TExportArguments exported;
  exported.RootKey = u"/large";
  exported.FileName = Dir.WideFile("out.xml");
  ASSERT_TRUE(RunExport(*Store, exported)) << Text(Store->Message.Get());
  EXPECT_TRUE(AsPythonReadsIt(Dir.File("out.xml")) == expected);

  // Imported again, the same value is not written again (the change user
  // another writer set stays); one of another byte is.
  Database().Execute(u"UPDATE vx_configuration SET CHANGEUSER = 'other' WHERE KEYNAME = 'v'");
  ASSERT_TRUE(Import(Document(value))) << Text(Store->Message.Get());
  EXPECT_EQ(ChangeUser(), u"other");
  EXPECT_TRUE(Stored() == expected);
  std::string changed = value;
  changed[changed.size() - 2] = 'E';
  ASSERT_TRUE(Import(Document(changed))) << Text(Store->Message.Get());
  EXPECT_EQ(ChangeUser(), u"doc");
  EXPECT_EQ(Stored().size(), expected.size());
  EXPECT_EQ(Stored().substr(expected.size() - 2), "E ");
}

// The import holds a value of 24 MiB twice at most (its text, and the text
// growing once as the document is read), whether it is new or stands
// unchanged already; the layers below (SQLite, libpq) are not counted.
TEST_P(ConfigImportLarge, ALargeValueIsHeldOnceOnItsWayToTheDatabase) {
  constexpr size_t Size = 24u << 20;
  std::string value;
  value.reserve(Size + Size / 4);
  size_t stored = 0;  // its text's bytes, references resolved
  for (size_t i = 0; stored < Size; ++i) {
    value += i % 7 == 0 ? "&lt;a &amp; b&gt; " : "text of a value ";
    stored += i % 7 == 0 ? 8 : 16;
  }
  const std::string document = Document(value);
  value.clear();
  value.shrink_to_fit();
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round == 0 ? "new" : "again");
    TTestTempDir::WriteBytes(Dir.File("in.xml"), document);
    ustring info;
    const vxTest::THeapPeak peak;
    ASSERT_TRUE(Store->Import(ustring(), Dir.WideFile("in.xml"), info, nullptr, true, false, false, false, false))
        << Text(Store->Message.Get());
    EXPECT_LT(peak.Bytes(), 2 * Size + (4u << 20)) << peak.Bytes();
  }
  EXPECT_EQ(Stored().size(), stored);
}

// 10,000 values with names of 255 characters beyond the Basic Multilingual
// Plane (about 10 MB of names): the names the reader keeps aside and the
// rows the writer sends go to the database in statements of a bounded
// size, so what the import holds does not grow with the names.
TEST_P(ConfigImportLarge, LongNamesGoToTheDatabaseInStatementsOfBoundedSize) {
  const auto astral = [](char32_t Code) {
    return std::string{static_cast<char>(0xF0 | (Code >> 18)), static_cast<char>(0x80 | ((Code >> 12) & 0x3F)),
                       static_cast<char>(0x80 | ((Code >> 6) & 0x3F)), static_cast<char>(0x80 | (Code & 0x3F))};
  };
  std::string stem;
  for (int i = 0; i < 251; ++i) stem += astral(U'\U0001F600' + i % 64);
  std::string properties;
  for (int i = 0; i < 10000; ++i) {
    std::string name = stem;
    for (int digit = 3; digit >= 0; --digit) name += astral(U'\U00010400' + ((i >> (4 * digit)) & 0xF));
    properties += "<Property Name=\"" + name + "\" DataType=\"INT\">" + std::to_string(i) + "</Property>";
  }
  TTestTempDir::WriteBytes(Dir.File("in.xml"), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<k7Document FormatVersion="
                                               "\"1.5\" Type=\"Default\"><Content RootNode=\"/names\">" +
                                                   properties + "</Content></k7Document>\n");
  properties.clear();
  properties.shrink_to_fit();
  ustring info;
  const vxTest::THeapPeak peak;
  ASSERT_TRUE(Store->Import(ustring(), Dir.WideFile("in.xml"), info, nullptr, true, false, false, false, false))
      << Text(Store->Message.Get());
  EXPECT_LT(peak.Bytes(), size_t{14} << 20) << peak.Bytes();
  EXPECT_EQ(Database().Count(u"DATATYPE = 'INT'"), 10000);
}

INSTANTIATE_TEST_SUITE_P(Backends, ConfigImportLarge, ::testing::Values(TBackend::SQLite, TBackend::PostgreSQL),
                         BackendName);

}  // namespace
