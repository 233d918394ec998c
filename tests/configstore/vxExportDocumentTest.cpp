// The export document on its own: the package hash, what each format
// version and encoding writes (read back by Python's xml.etree as an
// independent reader), the header and content read back, adding to an
// existing package file, and documents that are bad input.
#include "configstore/vxExportDocument.h"

#include <gtest/gtest.h>

#include <vector>

#include "configstore/vxConfigManager.h"
#include "core/vxDateTimeParse.h"
#include "core/vxStringsIds.h"
#include "core/vxTypesValues.h"
#include "foundation/vxBase64.h"
#include "platform/base/vxCodePage.h"
#include "platform/time/vxDateUtils.h"
#include "support/vxRaisedMessage.h"
#include "support/vxRunProgram.h"
#include "support/vxScopedEnv.h"
#include "support/vxTestTempDir.h"

namespace {

using namespace vxExportDocument;

// The package id used by Header(), and the text the expected header lines and ReadHeader results
// compare against.
constexpr char16_t Id[] = u"0123456789ABCDEF0123456789ABCDEF";

// A leap-day date with all time parts set. It serves as the change date of a property and as a
// DATE value, so the expected texts read "2024-02-29 13:14:15".
TDateTime Changed() { return vxRuntime::EncodeDateTime(2024, 2, 29, 13, 14, 15, 0); }

// Fields in the order name, version, date text, id and release required, as ReadHeader returns
// them. The "Ä" makes the hash depend on the name being taken as UTF-8.
TPackageHeader Header() { return {u"\u00C4-Paket", u"1.0.0.0", u"2024-01-31 12:00:00", Id, u"5.0.0.0"}; }

// A package of every kind of value: a text with a line break and letters
// beyond ASCII (with change information), a number, a Boolean, a date, the
// binary "abc", an empty binary value, and a filtered child node.
std::string SamplePackage(TvxExportFormatVersion Version, TCharEncodeType Encoding) {
  // The third argument turns on change information. That is why the first property carries User
  // and Date attributes in every format except 1.2.
  TDocumentWriter writer(Version, Encoding, true);
  const TPackageHeader header = Header();
  // The description with its CR LF and the PlainText kind come back as the Info element's text and
  // its Contains attribute.
  writer.StartNew(&header, u"Zeile 1\r\nZeile 2", vxPDT_PlainText);
  TXMLNode content = writer.AddContent(u"/varlo/Software/X", false);
  // Only this property has a user and a non-zero date. The other properties, with an empty user
  // and a zero date, are written without User or Date attributes.
  writer.AddProperty(content, {u"Gr\u00F6\u00DFe", u"UCS2STR", Variant(u"\u00C1\r\nb"), u"admin", Changed()});
  writer.AddProperty(content, {u"Port", u"INT", Variant(int64_t(25)), u"", 0});
  writer.AddProperty(content, {u"On", u"BOOLEAN", Variant(true), u"", 0});
  writer.AddProperty(content, {u"When", u"DATE", Variant::FromDate(Changed()), u"", 0});
  // The stored text of the binary value. From format 1.3 on it is written compressed, and Python
  // inflates it back to "abc". Format 1.2 writes the text as it is.
  writer.AddProperty(content, {u"Blob", u"BINARY", Variant(u"YWJj"), u"", 0});
  // An empty binary value becomes an empty element with no Compressed attribute. Python reads its
  // text as null.
  writer.AddProperty(content, {u"Nothing", u"BINARY", Variant(u""), u"", 0});
  // The third argument true marks the node as filtered. It is written as Complete="false", and
  // ReadContent gives Complete false for it.
  TXMLNode node = writer.AddNode(content, u"Sub%2FNode", true);
  writer.AddProperty(node, {u"x", u"UCS4STR", Variant(u"y"), u"", 0});
  return writer.Save();
}

// Every element of each file, depth first: its tag, its attributes in
// document order and the text of a leaf (compressed values inflated); then
// whether the hash is the MD5 of the header texts, and the file's encoding.
constexpr char kReader[] = R"PY(
import base64, hashlib, json, sys, zlib
import xml.etree.ElementTree as ET
for path in sys.argv[1:]:
    raw = open(path, 'rb').read()
    print('utf-16 bom' if raw[:2] == b'\xff\xfe' else 'no bom')
    root = ET.parse(path).getroot()
    def walk(e, depth):
        text = json.dumps(e.text if len(e) == 0 else None)
        if e.get('Compressed') == 'true':
            data = zlib.decompress(base64.b64decode(e.text))
            text = 'inflated %s of length %d' % (json.dumps(data[4:].decode('latin-1')), int.from_bytes(data[:4], 'little'))
        print('  ' * depth + e.tag + ' ' + json.dumps(list(e.attrib.items())) + ' ' + text)
        for child in e:
            walk(child, depth + 1)
    walk(root, 0)
    joined = root.get('PackageName') + root.get('PackageVersion') + root.get('PackageId') + root.get('PackageDate')
    print('hash ok' if hashlib.md5(joined.encode('utf-8')).hexdigest().upper() == root.get('Hash') else 'hash differs')
)PY";

std::string HeaderLines(const char* Version) {
  return std::string("k7Document [[\"FormatVersion\", \"") + Version +
         "\"], [\"Type\", \"Package\"], [\"PackageName\", \"\\u00c4-Paket\"], [\"PackageVersion\", \"1.0.0.0\"], "
         "[\"PackageDate\", \"2024-01-31 12:00:00\"], [\"PackageId\", \"0123456789ABCDEF0123456789ABCDEF\"], "
         "[\"Hash\", \"5F6F370C6B661B46D992175C09801DC3\"], [\"ReleaseRequired\", \"5.0.0.0\"]] null\n"
         "  Info [[\"Contains\", \"PlainText\"]] \"Zeile 1\\r\\nZeile 2\"\n"
         "  Content [[\"RootNode\", \"/varlo/Software/X\"]] null\n";
}

TEST(ExportDocument, PackageHashIsTheMd5OfTheUtf8HeaderTexts) {
  // The arguments go name, version, id, date, which is the order in which kReader joins the
  // attributes before taking the uppercase MD5.
  EXPECT_EQ(PackageHash(u"P", u"1.0.0.0", Id, u"2024-01-31 12:00:00"), "E3C4C8839212F88C2CE8BDB203C271FA");
  // The hash that HeaderLines, ReadHeader and the Continue case all expect, so those cases rely on
  // this one value.
  EXPECT_EQ(PackageHash(u"\u00C4-Paket", u"1.0.0.0", Id, u"2024-01-31 12:00:00"), "5F6F370C6B661B46D992175C09801DC3");
  // The date text has ":" between the time parts whatever the locale says.
  vxTest::TFormatSettingsGuard settings;
  // Separators other than ":" and "-" must not change the text DateText writes or the text
  // ReadDateText accepts.
  FormatSettings().TimeSeparator = u'.';
  FormatSettings().DateSeparator = u'/';
  const TDateTime date = vxRuntime::EncodeDateTime(2024, 1, 31, 12, 0, 0, 0);
  EXPECT_EQ(DateText(date), u"2024-01-31 12:00:00");
  EXPECT_EQ(ReadDateText(u"2024-01-31 12:00:00"), date);
  // A text that is not in the document's form reads as 0 instead of raising.
  EXPECT_EQ(ReadDateText(u"31.01.2024"), 0);
}

// The written form is read in place; every text reads as the general
// reader with the document's formats reads it.
TEST(ExportDocument, DateTextsReadAsTheGeneralReaderReadsThem) {
  // The only date and time formats the document uses. They are handed to the general reader so
  // that both readers parse the same form.
  static const std::vector<ustring> dates{u"yyyy-mm-dd"}, times{u"hh:nn:ss"};
  // The texts cover a valid and an invalid leap day, limits around 1900 and the years 1 and 9999,
  // and hours, minutes or seconds out of range. They also cover missing parts, surrounding blanks,
  // unpadded parts, a "T" separator, fractions, other separators and junk. The case requires only
  // that both readers agree, whatever each one returns.
  for (const char16_t* text :
       {u"2024-01-31 12:00:00", u"2024-02-29 13:14:15", u"2023-02-29 13:14:15", u"1900-01-01 00:00:01",
        u"1899-12-31 23:59:59", u"0001-01-01 00:00:00", u"9999-12-31 23:59:59", u"2024-12-31 24:00:00",
        u"2024-12-31 23:60:00", u"2024-12-31 23:59:60", u"2024-13-01 10:00:00", u"2024-00-10 10:00:00",
        u"2024-01-00 10:00:00", u"2024-01-31", u"2024-01-31 00:00:00", u" 2024-01-31 12:00:00",
        u"2024-01-31 12:00:00 ", u"2024-1-5 1:2:3", u"2024-01-31T12:00:00", u"2024-01-31 12:00",
        u"2024-01-31 12:00:00.5", u"2024/01/31 12:00:00", u"20x4-01-31 12:00:00", u"12:00:00", u"-", u"x"}) {
    // The trace names the text whose two readings differ.
    SCOPED_TRACE(WideToUtf8(text));
    EXPECT_EQ(ReadDateText(text), TvxDateTime::StrToDateTimeExt(text, dates, times, 0));
  }
}

// A value whose document text is its stored text reads as the typed
// reading reads it and gives that text, so the import can compare it as it
// stands (a text or a binary value is that text alone); any other gives
// none.
TEST(ExportDocument, AValueTextThatIsItsStoredTextIsHandedOutWithTheTypedValue) {
  // AsStored tells whether ReadProperty is expected to hand out the element's text as the stored
  // text.
  struct TCase {
    const char16_t* Type;
    const char16_t* Text;
    bool AsStored;
  };
  // Text types, unknown types and an empty type hand out any text. For INT, BOOLEAN and DATE the
  // text is handed out only in the form the typed value writes back. So "007", "-0", "+5",
  // "false", a date with a midnight time, a date alone and a date before 1900 give none.
  for (const TCase& c : std::vector<TCase>{{u"STRING", u"some text", true},
                                           {u"UCS2STR", u"a text", true},
                                           {u"INTEGER", u"007", true},
                                           {u"STRING", u"", true},
                                           {u"STRING", u"two\nlines", true},
                                           {u"UNKNOWNTYPE", u" as it is ", true},
                                           {u"", u"", true},
                                           {u"", u"text", true},
                                           {u"INT", u"4711", true},
                                           {u"INT", u"-12", true},
                                           {u"INT", u"0", true},
                                           {u"INT", u"007", false},
                                           {u"INT", u"-0", false},
                                           {u"INT", u"+5", false},
                                           {u"INT", u"x", false},
                                           {u"BOOLEAN", u"True", true},
                                           {u"BOOLEAN", u"false", false},
                                           {u"DOUBLE", u"1.5", false},
                                           {u"DATE", u"2024-02-29 13:14:15", true},
                                           {u"DATE", u"2023-02-29 13:14:15", false},
                                           {u"DATE", u"2024-02-29 00:00:00", false},
                                           {u"DATE", u"2024-02-29", false},
                                           {u"DATE", u"1899-12-31 23:59:59", false},
                                           {u"DATE", u"31.01.2024 10:00:00", false}}) {
    SCOPED_TRACE(WideToUtf8(ustring(c.Type) + u" " + c.Text));
    TPropertyElement element;
    element.Name = u"p";
    element.DataType = c.Type;
    element.Text = WideToUtf8(c.Text);
    TTypeCodes types;
    // Preset so that a case expecting none shows ReadProperty cleared the optional instead of
    // leaving it untouched.
    std::optional<std::string> valueText = "left over";
    // This reads as format 1.5. The types argument records the type code each DataType maps to,
    // which is used on the next line to parse the handed-out text.
    const TDocumentProperty property = ReadProperty(element, vxEFV_V1_5, true, types, &valueText);
    ASSERT_EQ(valueText.has_value(), c.AsStored);
    if (!c.AsStored) continue;
    // The typed reading the import would make of the handed-out text, used as the reference for
    // the checks below.
    const Variant typed = TvxTypes::StrToVarExt(Utf8ToWide(*valueText), types.Of(property.DataType));
    // An empty Value is expected only for the two text types. There the handed-out text must
    // survive a typed reading and writing back unchanged.
    if (property.Value.IsEmpty()) {
      EXPECT_TRUE(ustring(c.Type) == u"STRING" || ustring(c.Type) == u"UCS2STR");
      EXPECT_EQ(*valueText, WideToUtf8(TvxTypes::VarToStrExt(typed)));
      continue;
    }
    // Otherwise the value read must write back as the handed-out text, have the same variant type
    // as the typed reading and, for a date, hold the same date and time.
    EXPECT_EQ(*valueText, WideToUtf8(TvxTypes::VarToStrExt(property.Value)));
    EXPECT_EQ(property.Value.VarType(), typed.VarType());
    EXPECT_EQ(TvxTypes::VarToStrExt(property.Value), TvxTypes::VarToStrExt(typed));
    if (typed.VarType() == varDate) {
      EXPECT_EQ(property.Value.AsDateTime(), typed.AsDateTime());
    }
  }
}

TEST(ExportDocument, EveryFormatAndEncodingAsPythonReadsIt) {
  TTestTempDir dir;
  struct TCase {
    TvxExportFormatVersion Version;
    TCharEncodeType Encoding;
    std::string Expected;
  };
  // The expected property lines for every format from 1.3 on. They show change information on the
  // first property only, the compressed binary inflated, the empty binary as null and the filtered
  // node with Complete="false".
  const std::string modern =
      "    Property [[\"Name\", \"Gr\\u00f6\\u00dfe\"], [\"DataType\", \"UCS2STR\"], [\"User\", \"admin\"], "
      "[\"Date\", \"2024-02-29 13:14:15\"]] \"\\u00c1\\r\\nb\"\n"
      "    Property [[\"Name\", \"Port\"], [\"DataType\", \"INT\"]] \"25\"\n"
      "    Property [[\"Name\", \"On\"], [\"DataType\", \"BOOLEAN\"]] \"True\"\n"
      "    Property [[\"Name\", \"When\"], [\"DataType\", \"DATE\"]] \"2024-02-29 13:14:15\"\n"
      "    Property [[\"Name\", \"Blob\"], [\"DataType\", \"BINARY\"], [\"Compressed\", \"true\"]] "
      "inflated \"abc\" of length 3\n"
      "    Property [[\"Name\", \"Nothing\"], [\"DataType\", \"BINARY\"]] null\n"
      "    Node [[\"Name\", \"Sub%2FNode\"], [\"Complete\", \"false\"]] null\n"
      "      Property [[\"Name\", \"x\"], [\"DataType\", \"UCS4STR\"]] \"y\"\n"
      "hash ok\n";
  // Format 1.2: no change information, dates as hexadecimal stamps, binary
  // values as stored; in UTF-8 each UTF-8 byte of a text is one character.
  const auto legacy = [](const std::string& Name, const std::string& Text) {
    // Name and Text are parameters because in UTF-8 format 1.2 the letters beyond ASCII come out
    // differently. The UTF-16 case passes the plain letters, so the difference comes from the
    // encoding alone.
    return "    Property [[\"Name\", \"" + Name + "\"], [\"DataType\", \"UCS2STR\"]] \"" + Text + "\"\n" +
           "    Property [[\"Name\", \"Port\"], [\"DataType\", \"INT\"]] \"25\"\n"
           "    Property [[\"Name\", \"On\"], [\"DataType\", \"BOOLEAN\"]] \"True\"\n"
           "    Property [[\"Name\", \"When\"], [\"DataType\", \"DATE\"]] \"000B4681h02D72858h\"\n"
           "    Property [[\"Name\", \"Blob\"], [\"DataType\", \"BINARY\"]] \"YWJj\"\n"
           "    Property [[\"Name\", \"Nothing\"], [\"DataType\", \"BINARY\"]] null\n"
           "    Node [[\"Name\", \"Sub%2FNode\"], [\"Complete\", \"false\"]] null\n"
           "      Property [[\"Name\", \"x\"], [\"DataType\", \"UCS4STR\"]] \"y\"\n"
           "hash ok\n";
  };
  // A UTF-16 file starts with the FF FE byte order mark and a UTF-8 file with none. An unknown
  // format version is written as 1.5.
  const TCase cases[] = {
      {vxEFV_V1_5, vxCE_UTF8, "no bom\n" + HeaderLines("1.5") + modern},
      {vxEFV_V1_4, vxCE_UTF16, "utf-16 bom\n" + HeaderLines("1.4") + modern},
      {vxEFV_V1_3, vxCE_UTF8, "no bom\n" + HeaderLines("1.3") + modern},
      {vxEFV_Unknown, vxCE_UTF16, "utf-16 bom\n" + HeaderLines("1.5") + modern},
      {vxEFV_V1_2, vxCE_UTF8,
       "no bom\n" + HeaderLines("1.2") + legacy("Gr\\u00c3\\u00b6\\u00c3\\u0178e", "\\u00c3\\u0081\\r\\nb")},
      {vxEFV_V1_2, vxCE_UTF16, "utf-16 bom\n" + HeaderLines("1.2") + legacy("Gr\\u00f6\\u00dfe", "\\u00c1\\r\\nb")},
  };
  for (const TCase& c : cases) {
    // Each case overwrites the same file before Python reads it.
    const std::string file = dir.File("package.xml");
    TTestTempDir::WriteBytes(file, SamplePackage(c.Version, c.Encoding));
    // Python's own XML parser checks the bytes independently of the library that wrote them. A
    // non-zero exit status shows its traceback in Output.
    const vxTest::TProgramResult run = vxTest::RunProgram({"/usr/bin/python3", "-c", kReader, file});
    EXPECT_EQ(run.ExitStatus, 0) << run.Output;
    EXPECT_EQ(run.Output, c.Expected) << int(c.Version) << " " << int(c.Encoding);
  }
}

// kReader treats the first 4 bytes of the inflated data as a little-endian length before the zlib
// stream. This case checks that the element's text is exactly the Base64 of CompressString("abc").
TEST(ExportDocument, BinaryAbcIsWrittenAsTheBase64OfItsCompressedForm) {
  const std::string bytes = SamplePackage(vxEFV_V1_5, vxCE_UTF8);
  const std::string expected = TvxBase64::StrToBase64(TvxStrings::CompressString("abc"), false);
  EXPECT_NE(bytes.find("<Property Name=\"Blob\" DataType=\"BINARY\" Compressed=\"true\">" + expected + "</Property>"),
            std::string::npos)
      << bytes;
  // The empty binary value is written as a self-closing element with no Compressed attribute.
  EXPECT_NE(bytes.find("<Property Name=\"Nothing\" DataType=\"BINARY\"/>"), std::string::npos) << bytes;
}

TEST(ExportDocument, HeaderReadsBackAndAChangedNameBreaksTheHash) {
  TXMLDocument doc;
  // The UTF-16 bytes, byte order mark included, are loaded directly.
  doc.LoadFromXML(SamplePackage(vxEFV_V1_5, vxCE_UTF16));
  Tk7PackageInformation info;
  ASSERT_EQ(ReadHeader(doc, info), THeaderState::Read);
  EXPECT_EQ(info.Id.WideStr(), Id);
  EXPECT_EQ(info.Hash.Str(), "5F6F370C6B661B46D992175C09801DC3");
  EXPECT_EQ(info.Name, u"\u00C4-Paket");
  // The date is parsed from the "2024-01-31 12:00:00" text written in the header.
  EXPECT_EQ(info.Date, vxRuntime::EncodeDateTime(2024, 1, 31, 12, 0, 0, 0));
  EXPECT_TRUE(info.IsPackage);
  EXPECT_EQ(info.Version, (TvxVersion{1, 0, 0, 0}));
  EXPECT_EQ(info.ReleaseRequired, (TvxVersion{5, 0, 0, 0}));
  EXPECT_EQ(info.FormatVersion, vxEFV_V1_5);
  EXPECT_EQ(info.Description, u"Zeile 1\r\nZeile 2");
  EXPECT_EQ(info.DescriptionType, vxPDT_PlainText);

  // Line breaks of a file written elsewhere (LF alone), and a changed name.
  doc.DocumentElement().FindChildElement(u"Info").SetText(u"Zeile 1\nZeile 2");
  doc.DocumentElement().SetAttribute(u"PackageName", u"Other");
  Tk7PackageInformation changed;
  // On a mismatch the fields are still filled from the document, as the next two checks show.
  EXPECT_EQ(ReadHeader(doc, changed), THeaderState::HashMismatch);
  EXPECT_EQ(changed.Name, u"Other");
  EXPECT_EQ(changed.Description, u"Zeile 1\nZeile 2");  // as read, not normalised

  // A hash that is blank is not checked; a plain export has none.
  doc.DocumentElement().SetAttribute(u"Hash", u"  ");
  EXPECT_EQ(ReadHeader(doc, changed), THeaderState::Read);

  TXMLDocument other;
  // The root is K7Document with a capital K, not k7Document, so the tag comparison is case
  // sensitive. The FormatVersion attribute is then not read at all.
  other.LoadFromXML("<K7Document FormatVersion=\"1.5\"/>");
  Tk7PackageInformation none;
  EXPECT_EQ(ReadHeader(other, none), THeaderState::UnknownFileType);
  EXPECT_EQ(none.FormatVersion, vxEFV_Unknown);
}

TEST(ExportDocument, DescriptionTypeIsMarkDownUnlessTheInfoSaysOtherwise) {
  // No Info element, or an Info without Contains, gives MarkDown. An empty Contains gives Unknown.
  // The lowercase "richtext" still gives RichText, so the value is matched without regard to case.
  const std::pair<const char*, TvxPackageDescriptionType> cases[] = {
      {"<k7Document/>", vxPDT_MarkDown},
      {"<k7Document><Info>t</Info></k7Document>", vxPDT_MarkDown},
      {"<k7Document><Info Contains=\"\">t</Info></k7Document>", vxPDT_Unknown},
      {"<k7Document><Info Contains=\"richtext\">t</Info></k7Document>", vxPDT_RichText},
  };
  for (const auto& [text, type] : cases) {
    TXMLDocument doc;
    doc.LoadFromXML(text);
    Tk7PackageInformation info;
    EXPECT_EQ(ReadHeader(doc, info), THeaderState::Read) << text;
    EXPECT_EQ(info.DescriptionType, type) << text;
    // Without package attributes on the root the document is not a package.
    EXPECT_FALSE(info.IsPackage);
  }
}

TEST(ExportDocument, ContentReadsBackInEveryFormatAndEncoding) {
  // Four formats times two encodings: 8 documents, each read back with the header's own format
  // version.
  for (const TvxExportFormatVersion version : {vxEFV_V1_2, vxEFV_V1_3, vxEFV_V1_4, vxEFV_V1_5}) {
    for (const TCharEncodeType encoding : {vxCE_UTF8, vxCE_UTF16}) {
      SCOPED_TRACE(std::to_string(version) + "/" + std::to_string(encoding));
      TXMLDocument doc;
      doc.LoadFromXML(SamplePackage(version, encoding));
      Tk7PackageInformation info;
      ASSERT_EQ(ReadHeader(doc, info), THeaderState::Read);
      const std::vector<TXMLNode> contents = ContentElements(doc);
      ASSERT_EQ(contents.size(), 1u);
      // The content has no Info element, so ReadContent must leave this text untouched.
      ustring infoText = u"unchanged";
      const std::vector<TContentItem> items =
          ReadContent(contents[0], u"target/", info.FormatVersion, TPropertyReading::Values, infoText);
      EXPECT_EQ(infoText, u"unchanged");
      ASSERT_EQ(items.size(), 2u);
      // The content's own item has the key prefix itself. It has sub-nodes because of the filtered
      // node.
      EXPECT_EQ(items[0].Key, u"target/");
      EXPECT_TRUE(items[0].RootNode && items[0].Complete && items[0].HasSubNodes);
      // The node's name is appended as written, with %2F kept, followed by "/".
      EXPECT_EQ(items[1].Key, u"target/Sub%2FNode/");
      EXPECT_TRUE(!items[1].RootNode && !items[1].Complete && !items[1].HasSubNodes);

      const std::vector<TDocumentProperty>& p = items[0].Properties;
      ASSERT_EQ(p.size(), 6u);
      // Format 1.2 has no change information, so the user reads empty and the date 0.
      const bool legacy = version == vxEFV_V1_2;
      EXPECT_EQ(p[0].Name, u"Gr\u00F6\u00DFe");
      EXPECT_EQ(p[0].DataType, u"UCS2STR");
      EXPECT_EQ(p[0].Value.AsString(), u"\u00C1\r\nb");
      EXPECT_EQ(p[0].User, legacy ? u"" : u"admin");
      EXPECT_EQ(p[0].Changed, legacy ? 0 : Changed());
      EXPECT_EQ(p[1].Value.AsInt64(), 25);
      EXPECT_EQ(p[2].Value.VarType(), varBoolean);
      EXPECT_TRUE(p[2].Value.AsBoolean());
      EXPECT_EQ(p[3].Value.VarType(), varDate);
      // The date comes back equal in every format, both from the hexadecimal stamp of 1.2 and from
      // the text form.
      EXPECT_EQ(p[3].Value.AsDateTime(), Changed());
      EXPECT_EQ(p[4].DataType, u"BINARY");
      // A compressed binary value is turned back into its stored text, so all formats give "YWJj".
      EXPECT_EQ(p[4].Value.AsString(), u"YWJj");
      EXPECT_EQ(p[5].Value.AsString(), u"");
      ASSERT_EQ(items[1].Properties.size(), 1u);
      EXPECT_EQ(items[1].Properties[0].Value.AsString(), u"y");
    }
  }
}

TEST(ExportDocument, LineBreaksAndTypeNamesAsTheReaderTakesThem) {
  TXMLDocument doc;
  // The document has lowercase element names, a type in lowercase with blanks, an Info element in
  // the content and another in a node, and an unknown element.
  doc.LoadFromXML(
      "<k7Document FormatVersion=\"1.5\"><Content RootNode=\"/r\">"
      "<property Name=\"lf\" DataType=\" ucs2str \">a\nb</property>"
      "<Property Name=\"crlf\" DataType=\"UCS4STR\">a&#13;\nb\nc</Property>"
      "<Property Name=\"other\" DataType=\"CUSTOMTYPE\">a\nb</Property>"
      "<Property Name=\"plain\" DataType=\"BINARY\">YWJj</Property>"
      "<Info>first</Info><node Name=\"n\"><Info>second</Info></node>"
      "<Unknown/></Content></k7Document>");
  ustring infoText;
  const auto items = ReadContent(ContentElements(doc).at(0), u"r/", vxEFV_V1_5, TPropertyReading::Values, infoText);
  // When there are several Info elements the last one read wins. Here that is the one inside node
  // n.
  EXPECT_EQ(infoText, u"second");
  // The unknown element adds no item: there is one item for the content and one for node n.
  ASSERT_EQ(items.size(), 2u);
  const auto& p = items[0].Properties;
  ASSERT_EQ(p.size(), 4u);
  // The type name is trimmed and uppercased.
  EXPECT_EQ(p[0].DataType, u"UCS2STR");
  // A text type with LF alone gets CR LF.
  EXPECT_EQ(p[0].Value.AsString(), u"a\r\nb");
  EXPECT_EQ(p[1].Value.AsString(), u"a\r\nb\nc");  // holds a CR LF already: as it is
  EXPECT_EQ(p[2].DataType, u"CUSTOMTY");            // 8 characters at most
  EXPECT_EQ(p[2].Value.AsString(), u"a\nb");        // not a text type
  EXPECT_EQ(p[3].Value.AsString(), u"YWJj");        // not compressed: the text itself

  // Names only: values are not looked at.
  ustring ignored;
  // With Names only, properties keep their names, but their values stay empty.
  const auto names = ReadContent(ContentElements(doc).at(0), u"r/", vxEFV_V1_5, TPropertyReading::Names, ignored);
  EXPECT_TRUE(names[0].Properties[0].Value.IsEmpty());
  // With None, no properties are read. An unknown format version then raises nothing, whereas
  // reading values with it does, as the first bad-input case shows.
  const auto none = ReadContent(ContentElements(doc).at(0), u"r/", vxEFV_Unknown, TPropertyReading::None, ignored);
  EXPECT_TRUE(none[0].Properties.empty());
}

TEST(ExportDocument, ContentThatIsBadInputIsRefusedWithItsReason) {
  struct TCase {
    const char* Text;
    TvxExportFormatVersion Version;
    std::string Message;
  };
  // A Node named "a/b" counts as the path a, b, so it collides with a nested b below a. The
  // property " p" collides with "p", and the message names it as written. A node with an empty or
  // missing name, and a property holding an element beside its text, are refused.
  const TCase cases[] = {
      {"<Content><Property Name=\"a\" DataType=\"INT\">1</Property></Content>", vxEFV_Unknown,
       "unknown k7 import format version"},
      {"<Content><Node Name=\"a\"/><Node Name=\"a\"/></Content>", vxEFV_V1_5,
       "the document names the configuration node /r/a twice"},
      {"<Content><Node Name=\"a/b\"/><Node Name=\"a\"><Node Name=\"b\"/></Node></Content>", vxEFV_V1_5,
       "the document names the configuration node /r/a/b twice"},
      {"<Content><Property Name=\"p\" DataType=\"INT\">1</Property><Property Name=\" p\" DataType=\"INT\">2"
       "</Property></Content>",
       vxEFV_V1_5, "the document names the property  p of the configuration node /r twice"},
      {"<Content><Node Name=\"\"/></Content>", vxEFV_V1_5,
       "a Node element below the configuration node /r has no name"},
      {"<Content><Node/></Content>", vxEFV_V1_5, "a Node element below the configuration node /r has no name"},
      {"<Content><Property Name=\"p\" DataType=\"INT\">1<b/></Property></Content>", vxEFV_V1_5,
       "element does not contain a single text node"},
  };
  for (const TCase& c : cases) {
    TXMLDocument doc;
    doc.LoadFromXML(c.Text);
    ustring info;
    // RaisedMessage returns the message of what the call raised, or "(nothing raised)" when it
    // raised nothing.
    EXPECT_EQ(vxTest::RaisedMessage([&] {
                ReadContent(doc.DocumentElement(), u"r/", c.Version, TPropertyReading::Values, info);
              }),
              c.Message)
        << c.Text;
  }
  // A damaged compressed value.
  TXMLDocument doc;
  // "YWJj" marked Compressed is not a valid compressed form. Only the fact that reading raises is
  // checked, not its message.
  doc.LoadFromXML("<Content><Property Name=\"b\" DataType=\"BINARY\" Compressed=\"true\">YWJj</Property></Content>");
  ustring info;
  EXPECT_NE(vxTest::RaisedMessage(
                [&] { ReadContent(doc.DocumentElement(), u"r/", vxEFV_V1_4, TPropertyReading::Values, info); }),
            "(nothing raised)");
}

// The store keeps levels named by blanks, so its packages name them so too.
TEST(ExportDocument, ANodeNamedByBlanksIsANameAsWritten) {
  TXMLDocument doc;
  // The names are a blank and an escaped CR. Neither is trimmed away or refused.
  doc.LoadFromXML("<Content><Node Name=\" \"><Node Name=\"&#13;\"/></Node></Content>");
  ustring info;
  const auto items = ReadContent(doc.DocumentElement(), u"r/", vxEFV_V1_5, TPropertyReading::Values, info);
  // The three items are the content, the node " " and the node "\r" nested inside it.
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[1].Key, u"r/ /");
  EXPECT_EQ(items[2].Key, u"r/ /\r/");
}

TEST(ExportDocument, AddingToAPackageKeepsItsHeaderAndItsFormat) {
  // The format and encoding given here are replaced by those of the document that Continue takes
  // over.
  TDocumentWriter writer(vxEFV_V1_5, vxCE_UTF8, false);
  writer.Continue(SamplePackage(vxEFV_V1_2, vxCE_UTF16));
  EXPECT_EQ(writer.FormatVersion(), vxEFV_V1_2);
  TXMLNode content = writer.AddContent(u"/second", false);
  // Change information is given, but this writer was created without it and the format is 1.2, so
  // none is written.
  writer.AddProperty(content, {u"\u00C1", u"UCS2STR", Variant(u"\u00C1"), u"u", Changed()});
  TXMLDocument doc;
  doc.LoadFromXML(writer.Save());
  Tk7PackageInformation info;
  ASSERT_EQ(ReadHeader(doc, info), THeaderState::Read);
  // The header is kept as it was, and so is its hash.
  EXPECT_EQ(info.Hash.Str(), "5F6F370C6B661B46D992175C09801DC3");
  EXPECT_EQ(info.FormatVersion, vxEFV_V1_2);
  const auto contents = ContentElements(doc);
  // The new content follows the existing one, so it is the second element.
  ASSERT_EQ(contents.size(), 2u);
  ustring ignored;
  const auto items = ReadContent(contents[1], u"second/", info.FormatVersion, TPropertyReading::Values, ignored);
  ASSERT_EQ(items.at(0).Properties.size(), 1u);
  EXPECT_EQ(items[0].Properties[0].Name, u"\u00C1");
  EXPECT_EQ(items[0].Properties[0].Value.AsString(), u"\u00C1");

  TDocumentWriter foreign(vxEFV_V1_5, vxCE_UTF8, false);
  // A well-formed document with another root is refused with this message. Text that is not
  // well-formed XML raises something else.
  EXPECT_EQ(vxTest::RaisedMessage([&] { foreign.Continue("<other/>"); }), "Unknown XML filetype!");
  EXPECT_NE(vxTest::RaisedMessage([&] { foreign.Continue("<k7Document>"); }), "(nothing raised)");
}

// A new document written in document order is the document built, byte
// for byte: nested, empty and filtered nodes, every kind of value, markup
// and line breaks, in every format and encoding, with and without a header.
TEST(ExportDocument, WrittenAsItGoesItIsTheDocumentBuilt) {
  // The values include markup characters, CR LF, a tab, "]]>", an empty text and a user containing
  // a tab, so that escaping must match between both writers.
  const TDocumentProperty properties[] = {
      {u"Gr\u00F6\u00DFe", u"UCS2STR", Variant(u"<a & \"b\">\r\n\tc ]]>"), u"admin", Changed()},
      {u"Port", u"INT", Variant(int64_t(25)), u"", 0},
      {u"When", u"DATE", Variant::FromDate(Changed()), u"", 0},
      {u"Blob", u"BINARY", Variant(u"YWJj"), u"", 0},
      {u"Nothing", u"BINARY", Variant(u""), u"", 0},
      {u"Empty", u"UCS4STR", Variant(u""), u"x\ty", Changed()}};
  // Three formats, two encodings, and with or without a header: 12 documents, each built in memory
  // and written as it goes.
  for (const TvxExportFormatVersion version : {vxEFV_V1_2, vxEFV_V1_3, vxEFV_V1_5})
    for (const TCharEncodeType encoding : {vxCE_UTF8, vxCE_UTF16})
      for (const bool package : {false, true}) {
        SCOPED_TRACE(std::to_string(version) + " " + std::to_string(encoding) + " " + std::to_string(package));
        const TPackageHeader header = Header();
        const ustring info = package ? u"Zeile 1\r\nZeile 2 & <mehr>" : u"";
        // "built" adds nodes to a document tree. "written" gives each node's depth below the
        // content, where 1 is a direct child.
        TDocumentWriter built(version, encoding, true), written(version, encoding, true);
        built.StartNew(package ? &header : nullptr, info, vxPDT_MarkDown);
        written.StartNew(package ? &header : nullptr, info, vxPDT_MarkDown);

        TXMLNode content = built.AddContent(u"/a\"b", package);
        written.BeginContent(u"/a\"b", package);
        for (const TDocumentProperty& property : properties) {
          built.AddProperty(content, property);
          written.WriteProperty(property);
        }
        TXMLNode one = built.AddNode(content, u"one%2Fx", false);
        written.BeginNode(1, u"one%2Fx", false);
        built.AddProperty(one, properties[1]);
        written.WriteProperty(properties[1]);
        TXMLNode deep = built.AddNode(one, u"deep", true);
        written.BeginNode(2, u"deep", true);
        built.AddNode(deep, u"empty", false);
        // Going back to depth 1 next closes "empty", "deep" and "one" before "two" opens, as the
        // tree does.
        written.BeginNode(3, u"empty", false);
        TXMLNode two = built.AddNode(content, u"two", false);
        written.BeginNode(1, u"two", false);
        built.AddProperty(two, properties[0]);
        written.WriteProperty(properties[0]);
        built.AddNode(content, u"last", false);
        written.BeginNode(1, u"last", false);
        EXPECT_EQ(written.Save(), built.Save());

        // A second content, then the same failure either way.
        built.AddContent(u"/second", false);
        written.BeginContent(u"/second", false);
        EXPECT_EQ(written.Save(), built.Save());
        // U+0001 is outside the XML character ranges. Both ways of writing must raise the same
        // message for it in an attribute.
        const std::string message = vxTest::RaisedMessage([&] { built.AddNode(content, u"a\u0001", false); });
        EXPECT_EQ(message, "a character outside the XML ranges in an attribute");
        EXPECT_EQ(vxTest::RaisedMessage([&] { written.BeginNode(1, u"a\u0001", false); }), message);
      }
  // An empty content of a new document.
  TDocumentWriter built(vxEFV_V1_5, vxCE_UTF8, false), written(vxEFV_V1_5, vxCE_UTF8, false);
  built.StartNew(nullptr, u"", vxPDT_Unknown);
  written.StartNew(nullptr, u"", vxPDT_Unknown);
  built.AddContent(u"/r", false);
  written.BeginContent(u"/r", false);
  EXPECT_EQ(written.Save(), built.Save());
}

// Handed to a sink as it is written, a large document comes in pieces that
// make up the same bytes as the document saved whole, in either encoding and
// for a document that is added to (handed over whole at the end).
TEST(ExportDocument, ASinkGetsTheDocumentInPiecesThatMakeTheWhole) {
  for (const TCharEncodeType encoding : {vxCE_UTF8, vxCE_UTF16})
    for (const bool added : {false, true}) {
      SCOPED_TRACE(std::to_string(encoding) + " " + std::to_string(added));
      // Both writers get the same calls. Only "pieces" hands its bytes to a sink while it writes.
      TDocumentWriter whole(vxEFV_V1_5, encoding, false), pieces(vxEFV_V1_5, encoding, false);
      std::string received;
      size_t calls = 0;
      pieces.WriteTo([&](std::string_view Bytes) {
        received.append(Bytes);
        ++calls;
      });
      // The existing document that both writers continue from when "added" is set.
      const std::string existing =
          "<?xml version=\"1.0\"?><k7Document FormatVersion=\"1.5\" Type=\"Default\"><Content RootNode=\"/old\"/>"
          "</k7Document>";
      for (TDocumentWriter* writer : {&whole, &pieces}) {
        if (added) {
          writer->Continue(existing);
        } else {
          writer->StartNew(nullptr, u"", vxPDT_Unknown);
        }
        writer->BeginContent(u"/big", false);
        for (int n = 0; n < 3000; ++n) {
          // Depths 1, 2, 3 repeat, so every third node closes two levels. The names hold "é" so
          // that both encodings carry letters beyond ASCII.
          writer->BeginNode(1 + n % 3, u"n\u00E9" + Utf8ToWide(std::to_string(n)), false);
          // The emoji is a surrogate pair in UTF-16 and four bytes in UTF-8.
          writer->WriteProperty({u"Text", u"UCS4STR", Variant(u"\u00C4 \U0001F600 " + Utf8ToWide(std::to_string(n))),
                                 u"", 0});
        }
      }
      // Finish hands over what is still held. The whole document must equal the pieces joined.
      pieces.Finish();
      EXPECT_EQ(received, whole.Save());
      if (!added) {
        // Only a new document is expected to arrive in several calls. A document that was added to
        // arrives whole at the end.
        EXPECT_GT(calls, 3u);
      }
    }
}

// A binary value written from its stored text passes to the sink decoded,
// compressed and encoded a piece at a time, and the file holds the same
// bytes as when it is written whole: values empty and of 1 to 3 bytes,
// around the pieces' edges, incompressible and highly compressible, with
// line breaks, "=", junk and letters beyond ASCII in the stored text (at a
// piece's edge too), in both encodings, with and without change information.
TEST(ExportDocument, ABinaryValueInPiecesIsTheValueWrittenWhole) {
  // The edge lengths tried below sit at and around multiples of this size.
  constexpr size_t Piece = 64 * 1024;
  std::string noise(600000, '\0');
  uint32_t state = 68;
  // Each step multiplies, adds, and takes the bits above 23 as the next byte. The bytes are the
  // same on every run and compress poorly.
  for (char& c : noise) c = static_cast<char>((state = state * 1103515245u + 12345u) >> 23);
  // Base64 of the bytes, with false passed as StrToBase64's second argument.
  const auto base64 = [](const std::string& Bytes) { return TvxBase64::StrToBase64(Bytes, false); };
  // The values are: empty; 1 to 4 Base64 characters; padding alone; letters beyond ASCII amid
  // Base64; text with no Base64 at all; Base64 made with true as the second argument; all the
  // noise; 3 MiB of "z" with a CR LF; and encoded parts joined with "=" and " * " between them.
  std::vector<std::string> values = {"", "A", "QQ", "QUI", "QUJD", "====", "Y\u00E9WJj", "\u20AC\U0001F600",
                                     TvxBase64::StrToBase64(noise.substr(0, 100000), true), base64(noise),
                                     base64(std::string(3 << 20, 'z')) + "\r\n",
                                     "QQ==" + base64("more") + " * " + base64("and more")};
  // 2 * Piece + 3 is 131075, a length that lies just past the second multiple.
  for (const size_t edge : {Piece - 1, Piece, Piece + 1, 2 * Piece + 3}) {
    values.push_back(base64(noise).substr(0, edge));
    // A character of two and one of three bytes across the edge.
    values.push_back(base64(noise).substr(0, edge - 1) + "\u00E9" + base64(noise).substr(0, 100));
    values.push_back(base64(noise).substr(0, edge - 1) + "\u20AC" + base64(noise).substr(0, 100));
  }
  for (const TCharEncodeType encoding : {vxCE_UTF8, vxCE_UTF16})
    for (const bool changeInfos : {false, true}) {
      TDocumentWriter pieces(vxEFV_V1_5, encoding, changeInfos), whole(vxEFV_V1_5, encoding, changeInfos);
      std::string received, expected;
      size_t calls = 0;
      pieces.WriteTo([&](std::string_view Bytes) {
        received.append(Bytes);
        ++calls;
      });
      // "whole" also writes to a sink, so both results are the bytes that reached a sink.
      whole.WriteTo([&](std::string_view Bytes) { expected.append(Bytes); });
      for (TDocumentWriter* writer : {&pieces, &whole}) {
        writer->StartNew(nullptr, u"", vxPDT_Unknown);
        writer->BeginContent(u"/b", false);
      }
      for (size_t i = 0; i < values.size(); ++i) {
        SCOPED_TRACE(std::to_string(encoding) + " " + std::to_string(changeInfos) + " value " + std::to_string(i));
        const std::string name = "b\u00E9" + std::to_string(i);
        // True means the stored text was taken and written piece by piece.
        ASSERT_TRUE(pieces.WriteStoredProperty(name, "BINARY", values[i], "\u00C9mile", Changed()));
        const ustring text = Utf8ToWide(values[i]);
        // An empty Variant with the stored text passed beside it makes the writer build the value
        // from that text in one go.
        whole.WriteProperty({Utf8ToWide(name), u"BINARY", Variant(), u"\u00C9mile", Changed()}, &text);
      }
      pieces.Finish();
      whole.Finish();
      EXPECT_EQ(received, expected);
      EXPECT_GT(calls, 20u);
    }
  // A stored text that is no UTF-8 is left to the whole value's writing.
  TDocumentWriter writer(vxEFV_V1_5, vxCE_UTF8, false);
  writer.StartNew(nullptr, u"", vxPDT_Unknown);
  writer.BeginContent(u"/b", false);
  // The byte 0xFF makes the text invalid UTF-8, so false is returned and nothing is written. The
  // saved document holds only the empty content.
  EXPECT_FALSE(writer.WriteStoredProperty("b", "BINARY", "QUJD\xFF", "", 0));
  EXPECT_EQ(writer.Save(), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<k7Document FormatVersion=\"1.5\" "
                           "Type=\"Default\">\n  <Content RootNode=\"/b\"/>\n</k7Document>\n");
}

TEST(ExportDocument, ACharacterXmlCannotCarryFailsTheWrite) {
  TDocumentWriter writer(vxEFV_V1_5, vxCE_UTF8, false);
  writer.StartNew(nullptr, u"", vxPDT_Unknown);
  TXMLNode content = writer.AddContent(u"/r", false);
  // The control character in a text value makes AddProperty raise. Save still works afterwards,
  // and the property does not appear.
  EXPECT_EQ(vxTest::RaisedMessage(
                [&] { writer.AddProperty(content, {u"p", u"UCS2STR", Variant(u"a\u0001b"), u"", 0}); }),
            "a character outside the XML ranges in a text");
  // A plain export has no package header and no Info.
  TXMLDocument doc;
  doc.LoadFromXML(writer.Save());
  // A document started without a header has only these two root attributes.
  EXPECT_EQ(doc.DocumentElement().Attributes(),
            (std::vector<TXMLAttribute>{{u"FormatVersion", u"1.5"}, {u"Type", u"Default"}}));
  EXPECT_TRUE(doc.DocumentElement().FindChildElement(u"Info").IsNil());
}

}  // namespace
