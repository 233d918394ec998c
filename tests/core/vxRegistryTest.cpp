// Tests of core/vxRegistry.h: TvxRegistry: single registry values as typed
// values, existence tests, deletes, renames and listings.
#include "core/vxRegistry.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/vxConversion.h"
#include "platform/base/vxCodePage.h"
#include "platform/time/vxDateUtils.h"
#include "platform/text/vxFormatSettings.h"
#include "platform/registry/vxRegFile.h"
#include "tests/platform/registry/vxRegistryFolder.h"

namespace {

using Path = std::vector<ustring>;

// kSystem and kSystemKey name one and the same key: the store helpers below take a path as a list
// of key names, while TvxRegistry takes it as one backslash-joined text, so each test can write
// through one side and check through the other.
const Path kSystem{u"SOFTWARE", u"varlo", u"System"};
const ustring kSystemKey = u"SOFTWARE\\varlo\\System";

// Builds exactly size bytes, lowest byte first, and drops any bits above 8 * size; for example
// LittleEndian(0x0102, 4) gives the bytes 02 01 00 00, the layout the store keeps for DWORD and
// QWORD data.
std::string LittleEndian(uint64_t number, size_t size) {
  std::string data(size, '\0');
  for (size_t i = 0; i < size; ++i) data[i] = static_cast<char>((number >> (8 * i)) & 0xFF);
  return data;
}

// The cast to an unsigned type keeps the two's-complement bits of negative numbers, so Dword(-1)
// is four 0xFF bytes, which the read test expects back as the integer -1; Qword does the same over
// eight bytes.
std::string Dword(int32_t number) { return LittleEndian(static_cast<uint32_t>(number), 4); }
std::string Qword(int64_t number) { return LittleEndian(static_cast<uint64_t>(number), 8); }
// Uses the store's own text encoder, so expected text data compares byte for byte with whatever
// TvxRegistry writes.
std::string Text(std::u16string_view text) { return vxRegFile::EncodeText(text); }

// Puts a value of any type and data straight into the store.
void Store(HKEY root, const Path& path, const ustring& name, uint32_t type, const std::string& data) {
  // ObtainPath makes every missing key along the path, so a value can be put under a key that did
  // not exist yet; the created flag is not used here.
  vxRegFile::TRegStore(RootKeyName(root)).Modify([&](vxRegFile::TRegKeyNode& node) {
    bool created = false;
    node.ObtainPath(path, created).SetValue(name, type, data);
    return true;
  });
}

// Makes the key path without any values; the callback hands back ObtainPath's flag, which is false
// when every key on the path already existed.
void CreateKey(HKEY root, const Path& path) {
  vxRegFile::TRegStore(RootKeyName(root)).Modify([&](vxRegFile::TRegKeyNode& node) {
    bool created = false;
    node.ObtainPath(path, created);
    return created;
  });
}

// Looks the key up in the store directly, without TvxRegistry, so creating and deleting keys can
// be checked apart from the code under test.
bool StoreHasKey(HKEY root, const Path& path) {
  return vxRegFile::TRegStore(RootKeyName(root)).Read()->Find(path) != nullptr;
}

// Gives nullopt both when the key and when only the value is missing; the value is copied into the
// optional, so it stays usable after content goes out of scope.
std::optional<vxRegFile::TRegValue> Stored(HKEY root, const Path& path, const ustring& name) {
  const auto content = vxRegFile::TRegStore(RootKeyName(root)).Read();
  const vxRegFile::TRegKeyNode* key = content->Find(path);
  const vxRegFile::TRegValue* value = key == nullptr ? nullptr : key->FindValue(name);
  if (value == nullptr) return std::nullopt;
  return *value;
}

// Copies a TStrings into a vector, so gtest can compare whole lists and print them when they
// differ.
std::vector<ustring> Items(const TStrings& list) {
  std::vector<ustring> items;
  for (int32_t i = 0; i < list.Count(); ++i) items.push_back(list[i]);
  return items;
}

// Type and text of a value, for failure messages.
std::string Describe(const Variant& value) {
  // The type name always comes first; the text part is wrapped in try, so a value whose AsString
  // throws is still described by its type alone instead of failing the message.
  std::string text = WideToUtf8(VarTypeAsText(value.VarType()));
  try {
    text += " '" + WideToUtf8(value.AsString()) + "'";
  } catch (const std::exception&) {
  }
  return text;
}

// The date every date case expects; values written with a time of day read back as midnight of
// this day.
TDateTime Jan31() { return vxRuntime::EncodeDate(2024, 1, 31); }

// ---- GetValue -----------------------------------------------------------

struct ReadCase {
  const char* Label;
  uint32_t Type;
  std::string Data;
  // Its type picks how the stored data is converted, and it is the result when the data cannot be
  // read at all.
  Variant Default;
  Variant Expected;
};

TEST_F(RegistryTest, GetValueTypesTheStoredValueByTheDefault) {
  // Worked cases: a DWORD answers as an integer unless the default is Boolean, where 5 gives true
  // and 0 gives false; text stays text under an integer or Boolean default but is parsed under a
  // float, currency or date default, with "1,5" giving 1.5, "abc" giving the default 10.0 and
  // empty text giving 0.0; binary data comes back as its bytes whatever the default.
  const ReadCase cases[] = {
      {"dword, text default", REG_DWORD, Dword(5), u"x", Variant(5)},
      {"dword, Boolean default", REG_DWORD, Dword(5), false, true},
      {"dword 0, Boolean default", REG_DWORD, Dword(0), true, false},
      {"negative dword", REG_DWORD, Dword(-1), 0, Variant(-1)},
      {"dword, float default", REG_DWORD, Dword(5), 1.0, Variant(5)},
      {"dword, date default", REG_DWORD, Dword(5), Variant::FromDate(1), Variant(5)},
      {"qword, integer default", REG_QWORD, Qword(int64_t{1} << 40), 0, Variant(int64_t{1} << 40)},
      {"qword, Boolean default", REG_QWORD, Qword(int64_t{1} << 40), false, true},
      {"text, integer default", REG_SZ, Text(u"30"), 10, u"30"},
      {"text, Boolean default", REG_SZ, Text(u"1"), false, u"1"},
      {"text, double default", REG_SZ, Text(u"30"), 10.0, 30.0},
      {"text with a comma, double default", REG_SZ, Text(u"1,5"), 10.0, 1.5},
      {"text, single default", REG_SZ, Text(u"2.5"), Variant::FromSingle(1), 2.5},
      {"text, currency default", REG_SZ, Text(u"2.5"), Currency{10000}, 2.5},
      {"no number, double default", REG_SZ, Text(u"abc"), 10.0, 10.0},
      {"empty text, double default", REG_SZ, Text(u""), 10.0, 0.0},
      {"scientific text, double default", REG_SZ, Text(u" 1.50000000000000E+0000"), 0.0, 1.5},
      {"iso date", REG_SZ, Text(u"2024-01-31"), Variant::FromDate(1), Variant::FromDate(Jan31())},
      {"dotted date", REG_SZ, Text(u"31.01.2024"), Variant::FromDate(1), Variant::FromDate(Jan31())},
      {"no date", REG_SZ, Text(u"morgen"), Variant::FromDate(1), Variant::FromDate(0)},
      {"text, text default", REG_SZ, Text(u"Grüße 日本"), u"", u"Grüße 日本"},
      {"text, 8-bit text default", REG_SZ, Text(u"abc"), "", u"abc"},
      {"text, empty default", REG_SZ, Text(u"abc"), Variant(), u"abc"},
      {"expandable text stays unexpanded", REG_EXPAND_SZ, Text(u"%HOME%/x"), u"", u"%HOME%/x"},
      {"expandable text, double default", REG_EXPAND_SZ, Text(u"7.25"), 0.0, 7.25},
      {"expandable date", REG_EXPAND_SZ, Text(u"2024-01-31"), Variant::FromDate(1), Variant::FromDate(Jan31())},
      {"binary", REG_BINARY, std::string("\x01\x00\xff", 3), u"", std::string("\x01\x00\xff", 3)},
      {"binary, double default", REG_BINARY, "ab", 1.0, "ab"},
      {"empty binary", REG_BINARY, "", u"x", ""},
      {"text list", REG_MULTI_SZ, Text(ustring(u"a\0b\0", 4)), u"", u"a\r\nb\r\n"},
      {"text list ends at an empty text", REG_MULTI_SZ, Text(ustring(u"a\0\0c\0", 5)), u"", u"a\r\n"},
      {"text list without its final 0", REG_MULTI_SZ, std::string("a\0\0\0b\0c\0", 8), u"", u"a\r\nbc\r\n"},
      {"text list of one odd byte", REG_MULTI_SZ, "a", u"x", u""},
      {"empty text list", REG_MULTI_SZ, "", u"x", u"x"},
      {"other type read as texts", REG_NONE, Text(u"one"), 0, u"one\r\n"},
      {"other type, zero bytes", 42, "", 7, 7},
      {"short dword", REG_DWORD, std::string("\x05\x00\x00", 3), 7, 7},
  };
  // Every case writes the same value name, so each Store replaces the previous case's value and
  // the table runs in one key.
  for (const ReadCase& c : cases) {
    Store(HKEY_LOCAL_MACHINE, kSystem, u"Value", c.Type, c.Data);
    const Variant result = TvxRegistry::GetValue(HKEY_LOCAL_MACHINE, kSystemKey, u"Value", c.Default, false);
    // The label leads the message so a failing row can be found; Describe on both sides shows the
    // type too, since a matching text with another type would look alike.
    EXPECT_TRUE(result == c.Expected) << c.Label << ": " << Describe(result) << ", expected "
                                      << Describe(c.Expected);
  }
}

// The global settings are switched to month-first order and put back right after the read, before
// the check, so later tests see the usual settings.
TEST_F(RegistryTest, GetValueReadsDatesInTheDefaultShortDateFormat) {
  const TFormatSettings saved = FormatSettings();
  FormatSettings().ShortDateFormat = u"m/d/yyyy";
  FormatSettings().DateSeparator = u'/';
  Store(HKEY_CURRENT_USER, kSystem, u"Since", REG_SZ, Text(u"1/31/2024"));
  // Under m/d/yyyy the text 1/31/2024 is month 1, day 31, so the result must be Jan31; in
  // day-first order 31 could not be a month.
  const Variant result = TvxRegistry::GetValue(HKEY_CURRENT_USER, kSystemKey, u"Since", Variant::FromDate(1), false);
  FormatSettings() = saved;
  EXPECT_TRUE(result == Variant::FromDate(Jan31())) << Describe(result);
}

// Key and value names match regardless of case, and a leading or trailing backslash on the key
// name does not matter: "path" finds "Path" under all four spellings below.
TEST_F(RegistryTest, GetValueFindsKeysAndValuesAsTheyAreNamed) {
  Store(HKEY_LOCAL_MACHINE, kSystem, u"Path", REG_SZ, Text(u"/opt/varlo/"));
  Store(HKEY_LOCAL_MACHINE, kSystem, u"", REG_SZ, Text(u"default value"));
  const ustring keys[] = {kSystemKey, u"\\" + kSystemKey, u"software\\VARLO\\system", kSystemKey + u"\\"};
  for (const ustring& key : keys) {
    EXPECT_TRUE(TvxRegistry::GetValue(HKEY_LOCAL_MACHINE, key, u"path", u"", false) == u"/opt/varlo/")
        << WideToUtf8(key);
  }
  // The empty value name stands for the key's default value.
  EXPECT_TRUE(TvxRegistry::GetValue(HKEY_LOCAL_MACHINE, kSystemKey, u"", u"", false) == u"default value");
  // Each root is its own registry.
  EXPECT_TRUE(TvxRegistry::GetValue(HKEY_CURRENT_USER, kSystemKey, u"Path", u"none", false) == u"none");
}

// Also in a file that no writer has locked yet (one an installer wrote),
// where the writer making the lock file must be seen.
TEST_F(RegistryTest, GetValueSeesAChangeByAnotherProcessAtOnce) {
  for (const bool handWritten : {false, true}) {
    SCOPED_TRACE(handWritten ? "a file without a lock file" : "a file written here");
    // Each round gets its own folder from NewFolder, so the hand-written file is the only content
    // of its round.
    UseFolder(NewFolder());
    const TRegTestClock clock;  // standing still but for the writers' waits: only the writers tell
    if (handWritten) {
      // The REGEDIT4 text holds the same Count of 1 that the other branch stores, with no lock
      // file written beside it.
      WriteFile(FileOf("HKEY_LOCAL_MACHINE"),
                "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\varlo\\System]\n\"Count\"=dword:00000001\n");
    } else {
      Store(HKEY_LOCAL_MACHINE, kSystem, u"Count", REG_DWORD, Dword(1));
    }
    // This process reads before the child writes, so it already holds what it read; the read after
    // the child's change must show 2 all the same.
    EXPECT_TRUE(TvxRegistry::GetValue(HKEY_LOCAL_MACHINE, kSystemKey, u"Count", 0, false) == Variant(1));
    // The write runs in a child process whose exit code is 0 when SetValue succeeded and 1 when it
    // returned false.
    const pid_t pid = RunInChild([] {
      return TvxRegistry::SetValue(HKEY_LOCAL_MACHINE, kSystemKey, u"Count", 2, false) ? 0 : 1;
    });
    ASSERT_EQ(WaitForChild(pid), 0);
    EXPECT_TRUE(TvxRegistry::GetValue(HKEY_LOCAL_MACHINE, kSystemKey, u"Count", 0, false) == Variant(2));
    // A key deleted elsewhere is missing at once too.
    ASSERT_EQ(WaitForChild(RunInChild([] { return TvxRegistry::DeleteKey(HKEY_LOCAL_MACHINE, kSystemKey) ? 0 : 1; })), 0);
    // canCreate is true, but the key is gone, so the default 0 comes back and no key is made,
    // which KeyExists confirms.
    EXPECT_TRUE(TvxRegistry::GetValue(HKEY_LOCAL_MACHINE, kSystemKey, u"Count", 0, true) == Variant(0));
    EXPECT_FALSE(TvxRegistry::KeyExists(HKEY_LOCAL_MACHINE, kSystemKey));
  }
}

// A writer that may only read the lock file (one of another user) cannot
// raise the counter in it: its change is seen by the next read of every
// process all the same. One that may not even open the lock file fails and
// changes nothing. The writer is a third user; the reader, this process,
// mapped the counter before the lock file changed hands. Each with the test
// clock, which stands still but for the writers' own waits, and with the
// system's.
TEST_F(RegistryTest, SetValueOfAWriterThatMayNotRaiseTheCounterIsSeenAtOnce) {
  // Changing file owners and switching to another user need root, so the test is skipped
  // otherwise.
  if (geteuid() != 0) GTEST_SKIP() << "needs root, to make files of other users and run a writer as one";
  struct LockCase {
    const char* Label;
    mode_t Mode;
    bool Emptied;  // replaced by an empty file: no counter in it at all
    // Whether the writer's SetValue is expected to succeed; when false, Count must stay 1 in every
    // round.
    bool Written;
  };
  const LockCase cases[] = {
      {"a lock file the writer may only read", 0644, false, true},
      {"an empty lock file the writer may only read", 0644, true, true},
      {"a lock file the writer may not open", 0600, false, false},
  };
  // Every lock case runs with the test clock and with the system clock; the optional stays empty
  // for the system clock, so no test clock exists in that pass.
  for (const bool systemClock : {false, true}) {
    for (const LockCase& lockCase : cases) {
      SCOPED_TRACE(std::string(lockCase.Label) + (systemClock ? ", system clock" : ", test clock"));
      UseFolder(NewFolder());
      std::optional<TRegTestClock> clock;
      if (!systemClock) clock.emplace();
      Store(HKEY_LOCAL_MACHINE, kSystem, u"Count", REG_DWORD, Dword(1));
      const std::string file = FileOf("HKEY_LOCAL_MACHINE");
      const std::string lockFile = file + ".lock";
      EXPECT_TRUE(TvxRegistry::GetValue(HKEY_LOCAL_MACHINE, kSystemKey, u"Count", 0, false) == Variant(1));
      // The lock file is deleted and made again with no bytes, so it holds no counter before it
      // changes hands.
      if (lockCase.Emptied) {
        ASSERT_EQ(std::remove(lockFile.c_str()), 0);
        WriteFile(lockFile, "");
      }
      // Folder and registry file are open to every user, so the writer can replace the registry
      // file in all cases; only the lock file's owner and mode differ: 0644 under nobody lets the
      // writer read it, 0600 keeps it out.
      ASSERT_EQ(chmod(Folder.c_str(), 0777), 0);
      ASSERT_EQ(chmod(file.c_str(), 0666), 0);
      ASSERT_EQ(chown(lockFile.c_str(), kNobody, kNobody), 0);
      ASSERT_EQ(chmod(lockFile.c_str(), lockCase.Mode), 0);
      // Worked rounds: with Written, round 3 expects 2 before the child and 3 after; without it,
      // both reads expect 1; each round also checks that the change of the previous round is still
      // seen.
      for (int round = 2; round <= 4; ++round) {
        const int before = lockCase.Written ? round - 1 : 1;
        EXPECT_TRUE(TvxRegistry::GetValue(HKEY_LOCAL_MACHINE, kSystemKey, u"Count", 0, false) == Variant(before));
        const pid_t pid = RunInChild([round] {
          // Exit code 3 marks a failed switch of user, so a broken setup cannot pass for the
          // expected SetValue failure, which is 1.
          if (!BecomeUser(kOtherUser)) return 3;
          return TvxRegistry::SetValue(HKEY_LOCAL_MACHINE, kSystemKey, u"Count", round, false) ? 0 : 1;
        });
        ASSERT_EQ(WaitForChild(pid), lockCase.Written ? 0 : 1) << round;
        const int after = lockCase.Written ? round : 1;
        EXPECT_TRUE(TvxRegistry::GetValue(HKEY_LOCAL_MACHINE, kSystemKey, u"Count", 0, false) == Variant(after))
            << round;
      }
    }
  }
}

TEST_F(RegistryTest, GetValueGivesTheDefaultWhenNothingIsStored) {
  // The key holds one value, so the "missing value" case reaches an existing key and fails only on
  // the name.
  Store(HKEY_LOCAL_MACHINE, kSystem, u"Other", REG_DWORD, Dword(1));
  struct Case {
    const char* Label;
    HKEY Root;
    ustring Key;
    ustring Attribute;
  };
  // Four ways to find nothing: no such key, no such value, the root the label calls unknown, and a
  // doubled backslash that leaves an empty key name in the path.
  const Case cases[] = {
      {"missing key", HKEY_LOCAL_MACHINE, u"SOFTWARE\\varlo\\Missing", u"Other"},
      {"missing value", HKEY_LOCAL_MACHINE, kSystemKey, u"Missing"},
      {"unknown root key", static_cast<HKEY>(0x80000003), kSystemKey, u"Other"},
      {"empty key name in the path", HKEY_LOCAL_MACHINE, u"SOFTWARE\\\\varlo", u"Other"},
  };
  // Defaults of every kind, including an empty Variant and Null, must come back unchanged.
  const Variant defaults[] = {Variant(42), Variant(true), Variant(2.5), Variant(u"text"),
                              Variant::FromDate(Jan31()), Variant(), Variant::Null()};
  for (const Case& c : cases) {
    for (const Variant& def : defaults) {
      const Variant result = TvxRegistry::GetValue(c.Root, c.Key, c.Attribute, def, false);
      EXPECT_TRUE(result == def) << c.Label << ": " << Describe(result);
    }
  }
  // With canCreate false nothing is written: neither the value nor the missing key.
  EXPECT_FALSE(Stored(HKEY_LOCAL_MACHINE, kSystem, u"Missing"));
  EXPECT_FALSE(StoreHasKey(HKEY_LOCAL_MACHINE, {u"SOFTWARE", u"varlo", u"Missing"}));
}

// With canCreate the default is stored only because the key already exists; integers go in as
// DWORD, doubles as text and text as text, as the checks below show.
TEST_F(RegistryTest, GetValueWithCanCreateWritesTheDefaultIntoAnExistingKey) {
  CreateKey(HKEY_LOCAL_MACHINE, kSystem);
  EXPECT_TRUE(TvxRegistry::GetValue(HKEY_LOCAL_MACHINE, kSystemKey, u"Count", 10, true) == Variant(10));
  EXPECT_TRUE(TvxRegistry::GetValue(HKEY_LOCAL_MACHINE, kSystemKey, u"Ratio", 1.5, true) == Variant(1.5));
  EXPECT_TRUE(TvxRegistry::GetValue(HKEY_LOCAL_MACHINE, kSystemKey, u"Name", u"abc", true) == Variant(u"abc"));

  const auto count = Stored(HKEY_LOCAL_MACHINE, kSystem, u"Count");
  ASSERT_TRUE(count);
  EXPECT_EQ(count->Type, REG_DWORD);
  EXPECT_EQ(count->Data, Dword(10));
  const auto ratio = Stored(HKEY_LOCAL_MACHINE, kSystem, u"Ratio");
  ASSERT_TRUE(ratio);
  EXPECT_EQ(ratio->Type, REG_SZ);
  // The expected data is built with RealToStr(…, -1), so the check follows that function's number
  // format rather than a fixed text.
  EXPECT_EQ(ratio->Data, Text(AnsiToWide(TvxConversion::RealToStr(1.5, -1))));
  const auto name = Stored(HKEY_LOCAL_MACHINE, kSystem, u"Name");
  ASSERT_TRUE(name);
  EXPECT_EQ(name->Data, Text(u"abc"));

  // A stored value is read, not overwritten.
  EXPECT_TRUE(TvxRegistry::GetValue(HKEY_LOCAL_MACHINE, kSystemKey, u"Count", 99, true) == Variant(10));
  EXPECT_EQ(Stored(HKEY_LOCAL_MACHINE, kSystem, u"Count")->Data, Dword(10));
  // A default that cannot be written is still the result.
  EXPECT_TRUE(TvxRegistry::GetValue(HKEY_LOCAL_MACHINE, kSystemKey, u"Null", Variant::Null(), true).IsNull());
  EXPECT_FALSE(Stored(HKEY_LOCAL_MACHINE, kSystem, u"Null"));
}

// With the key missing, canCreate makes neither the key nor even the registry file, which is
// checked on disk.
TEST_F(RegistryTest, GetValueWithCanCreateCreatesNoKey) {
  EXPECT_TRUE(TvxRegistry::GetValue(HKEY_LOCAL_MACHINE, kSystemKey, u"Count", 10, true) == Variant(10));
  EXPECT_FALSE(StoreHasKey(HKEY_LOCAL_MACHINE, kSystem));
  EXPECT_FALSE(std::filesystem::exists(FileOf("HKEY_LOCAL_MACHINE")));
}

// The section header lacks its closing bracket, so the file does not parse; every call then
// answers as on failure: GetValue gives its default even with canCreate, the rest return false,
// the list keeps its entry and the file stays byte for byte as written.
TEST_F(RegistryTest, AStoreThatDoesNotParseGivesDefaultsAndFailures) {
  const std::string broken = "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE\n\"Path\"=\"x\"\n";
  WriteFile(FileOf("HKEY_LOCAL_MACHINE"), broken);
  // The list is filled beforehand to show that failed listings leave it alone.
  TStringList list;
  list.Add(u"kept");
  EXPECT_TRUE(TvxRegistry::GetValue(HKEY_LOCAL_MACHINE, u"SOFTWARE", u"Path", u"none", true) == u"none");
  EXPECT_FALSE(TvxRegistry::SetValue(HKEY_LOCAL_MACHINE, u"SOFTWARE", u"Path", u"y", false));
  EXPECT_FALSE(TvxRegistry::ValueExists(HKEY_LOCAL_MACHINE, u"SOFTWARE", u"Path"));
  EXPECT_FALSE(TvxRegistry::KeyExists(HKEY_LOCAL_MACHINE, u"SOFTWARE"));
  EXPECT_FALSE(TvxRegistry::DeleteValue(HKEY_LOCAL_MACHINE, u"SOFTWARE", u"Path", false));
  EXPECT_FALSE(TvxRegistry::DeleteKey(HKEY_LOCAL_MACHINE, u"SOFTWARE"));
  EXPECT_FALSE(TvxRegistry::RenameKey(HKEY_LOCAL_MACHINE, u"SOFTWARE", u"Other"));
  EXPECT_FALSE(TvxRegistry::GetAttributes(HKEY_LOCAL_MACHINE, u"SOFTWARE", list, true));
  EXPECT_FALSE(TvxRegistry::GetSubKeys(HKEY_LOCAL_MACHINE, u"SOFTWARE", list, true));
  EXPECT_EQ(Items(list), std::vector<ustring>{u"kept"});
  EXPECT_EQ(ReadFile(FileOf("HKEY_LOCAL_MACHINE")), broken);
}

// ---- SetValue -----------------------------------------------------------

struct WriteCase {
  const char* Label;
  Variant Value;
  uint32_t Type;
  std::string Data;
};

TEST_F(RegistryTest, SetValueStoresByTheValuesType) {
  // Worked cases: integer types within 32 bits go in as DWORD, Booleans as DWORD 1 or 0, floating
  // and currency values as RealToStr text, dates as ISO date text without their time (the 15:00 is
  // dropped), and an unsigned 64-bit value as its decimal text; Currency{25000} is stored as the
  // text of 2.5.
  const WriteCase cases[] = {
      {"integer", 7, REG_DWORD, Dword(7)},
      {"negative integer", -7, REG_DWORD, Dword(-7)},
      {"smallint", Variant::FromSmallint(-3), REG_DWORD, Dword(-3)},
      {"shortint", Variant::FromShortInt(-100), REG_DWORD, Dword(-100)},
      {"byte", Variant::FromByte(200), REG_DWORD, Dword(200)},
      {"word", Variant::FromWord(60000), REG_DWORD, Dword(60000)},
      {"longword", Variant::FromLongWord(2147483647u), REG_DWORD, Dword(2147483647)},
      {"int64 in range", int64_t{-2147483647 - 1}, REG_DWORD, Dword(-2147483647 - 1)},
      {"double", 1.5, REG_SZ, Text(u" 1.50000000000000E+0000")},
      {"negative double", -0.25, REG_SZ, Text(AnsiToWide(TvxConversion::RealToStr(-0.25, -1)))},
      {"single", Variant::FromSingle(0.5f), REG_SZ, Text(AnsiToWide(TvxConversion::RealToStr(0.5, -1)))},
      {"currency", Currency{25000}, REG_SZ, Text(AnsiToWide(TvxConversion::RealToStr(2.5, -1)))},
      {"date with time", Variant::FromDate(Jan31() + 15.0 / 24), REG_SZ, Text(u"2024-01-31")},
      {"True", true, REG_DWORD, Dword(1)},
      {"False", false, REG_DWORD, Dword(0)},
      {"text", u"Grüße 日本", REG_SZ, Text(u"Grüße 日本")},
      {"8-bit text", "Gr\xfc\xdf" "e", REG_SZ, Text(u"Grüße")},
      {"empty", Variant(), REG_SZ, Text(u"")},
      {"unsigned 64-bit", Variant::FromUInt64(5), REG_SZ, Text(u"5")},
  };
  // Both verify settings are run; the new folder after each round means the second round writes
  // into an empty store instead of replacing the first round's values.
  for (const bool verify : {false, true}) {
    for (const WriteCase& c : cases) {
      // The label doubles as the value name, so all cases sit side by side under one key.
      const ustring name = AnsiToWide(c.Label);
      EXPECT_TRUE(TvxRegistry::SetValue(HKEY_CURRENT_USER, kSystemKey, name, c.Value, verify)) << c.Label;
      const auto stored = Stored(HKEY_CURRENT_USER, kSystem, name);
      ASSERT_TRUE(stored) << c.Label;
      EXPECT_EQ(stored->Type, c.Type) << c.Label;
      EXPECT_EQ(stored->Data, c.Data) << c.Label;
    }
    UseFolder(NewFolder());
  }
}

TEST_F(RegistryTest, SetValueFailsForValuesItCannotStore) {
  // Values SetValue refuses: Null, a longword of 4000000000 and an int64 of 2^40, both past
  // 2147483647, the largest longword stored above, and an array.
  const Variant values[] = {Variant::Null(), Variant::FromLongWord(4000000000u), Variant(int64_t{1} << 40),
                            Variant::ArrayOf({Variant(1)})};
  for (const bool verify : {false, true}) {
    for (const Variant& value : values) {
      EXPECT_FALSE(TvxRegistry::SetValue(HKEY_CURRENT_USER, kSystemKey, u"Value", value, verify))
          << Describe(value);
    }
  }
  // No failed attempt, with or without verify, left a value behind.
  EXPECT_FALSE(Stored(HKEY_CURRENT_USER, kSystem, u"Value"));
}

TEST_F(RegistryTest, SetValueCreatesTheKeyAndReplacesTheValue) {
  // Every missing key down to HTTP is made by the one call, and the leading backslash is ignored.
  EXPECT_TRUE(TvxRegistry::SetValue(HKEY_LOCAL_MACHINE, u"\\SOFTWARE\\varlo\\System\\HTTP", u"Port", 8080, true));
  EXPECT_TRUE(StoreHasKey(HKEY_LOCAL_MACHINE, {u"SOFTWARE", u"varlo", u"System", u"HTTP"}));
  // The same key and value reached in other case are replaced, and the type changes from DWORD to
  // text.
  EXPECT_TRUE(TvxRegistry::SetValue(HKEY_LOCAL_MACHINE, u"software\\varlo\\system\\http", u"PORT", u"auto", true));
  const auto port = Stored(HKEY_LOCAL_MACHINE, {u"SOFTWARE", u"varlo", u"System", u"HTTP"}, u"Port");
  ASSERT_TRUE(port);
  EXPECT_EQ(port->Name, u"Port");  // the name keeps its first case
  EXPECT_EQ(port->Type, REG_SZ);
  EXPECT_EQ(port->Data, Text(u"auto"));
  // The key's default value.
  EXPECT_TRUE(TvxRegistry::SetValue(HKEY_LOCAL_MACHINE, kSystemKey, u"", u"main", false));
  EXPECT_TRUE(TvxRegistry::GetValue(HKEY_LOCAL_MACHINE, kSystemKey, u"", u"", false) == u"main");
  // An unknown root or a path with an empty key name makes SetValue fail.
  EXPECT_FALSE(TvxRegistry::SetValue(static_cast<HKEY>(0x80000003), kSystemKey, u"Port", 1, false));
  EXPECT_FALSE(TvxRegistry::SetValue(HKEY_LOCAL_MACHINE, u"SOFTWARE\\\\x", u"Port", 1, false));
}

TEST_F(RegistryTest, WrittenValuesReadBackByTheirDefaults) {
  struct Case {
    Variant Written;
    Variant Default;
    Variant Expected;
  };
  // The date written with noon comes back as midnight of Jan31, since dates are stored without
  // time; Booleans come back as Booleans only because their default is Boolean, the data being a
  // DWORD.
  const Case cases[] = {
      {7, 0, 7},
      {true, false, true},
      {false, true, false},
      {1.5, 0.0, 1.5},
      {-1234.5678, 0.0, -1234.5678},
      {Variant::FromDate(Jan31() + 0.5), Variant::FromDate(0), Variant::FromDate(Jan31())},
      {u"Grüße", u"", u"Grüße"},
  };
  // Each case overwrites the same value, so a type change from the previous case is part of the
  // check.
  for (const Case& c : cases) {
    ASSERT_TRUE(TvxRegistry::SetValue(HKEY_CURRENT_USER, kSystemKey, u"Value", c.Written, true));
    const Variant result = TvxRegistry::GetValue(HKEY_CURRENT_USER, kSystemKey, u"Value", c.Default, false);
    EXPECT_TRUE(result == c.Expected) << Describe(c.Written) << " read as " << Describe(result);
  }
}

// ---- Existence tests and deletes ----------------------------------------

TEST_F(RegistryTest, ExistenceTests) {
  // KeyExists and ValueExists ignore case and a leading backslash; a parent key exists through its
  // child's path, but a value in the child is not found in the parent.
  Store(HKEY_LOCAL_MACHINE, kSystem, u"InstallPath", REG_SZ, Text(u"/opt/varlo"));
  Store(HKEY_LOCAL_MACHINE, kSystem, u"", REG_SZ, Text(u"main"));
  EXPECT_TRUE(TvxRegistry::KeyExists(HKEY_LOCAL_MACHINE, kSystemKey));
  EXPECT_TRUE(TvxRegistry::KeyExists(HKEY_LOCAL_MACHINE, u"\\software\\VARLO"));
  EXPECT_FALSE(TvxRegistry::KeyExists(HKEY_LOCAL_MACHINE, u"SOFTWARE\\varlo\\Missing"));
  EXPECT_FALSE(TvxRegistry::KeyExists(HKEY_CURRENT_USER, kSystemKey));
  EXPECT_FALSE(TvxRegistry::KeyExists(static_cast<HKEY>(0x80000003), kSystemKey));

  EXPECT_TRUE(TvxRegistry::ValueExists(HKEY_LOCAL_MACHINE, kSystemKey, u"InstallPath"));
  EXPECT_TRUE(TvxRegistry::ValueExists(HKEY_LOCAL_MACHINE, u"\\" + kSystemKey, u"installpath"));
  EXPECT_TRUE(TvxRegistry::ValueExists(HKEY_LOCAL_MACHINE, kSystemKey, u""));
  EXPECT_FALSE(TvxRegistry::ValueExists(HKEY_LOCAL_MACHINE, kSystemKey, u"Missing"));
  EXPECT_FALSE(TvxRegistry::ValueExists(HKEY_LOCAL_MACHINE, u"SOFTWARE\\varlo", u"InstallPath"));
  EXPECT_FALSE(TvxRegistry::ValueExists(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Missing", u"InstallPath"));
  // The lookups in HKEY_CURRENT_USER left no registry file behind: checking does not create a
  // store.
  EXPECT_FALSE(std::filesystem::exists(FileOf("HKEY_CURRENT_USER")));
}

TEST_F(RegistryTest, DeleteValue) {
  Store(HKEY_LOCAL_MACHINE, kSystem, u"A", REG_SZ, Text(u"a"));
  Store(HKEY_LOCAL_MACHINE, kSystem, u"B", REG_SZ, Text(u"b"));
  // A value with the same name in the root key shows that a delete only touches the key it names.
  Store(HKEY_LOCAL_MACHINE, {}, u"A", REG_SZ, Text(u"root's own"));

  EXPECT_TRUE(TvxRegistry::DeleteValue(HKEY_LOCAL_MACHINE, kSystemKey, u"a", false));
  EXPECT_FALSE(Stored(HKEY_LOCAL_MACHINE, kSystem, u"A"));
  EXPECT_TRUE(TvxRegistry::DeleteValue(HKEY_LOCAL_MACHINE, kSystemKey, u"B", true));
  EXPECT_FALSE(Stored(HKEY_LOCAL_MACHINE, kSystem, u"B"));
  // A value that is not there: no deletion, but with Verify it is gone.
  EXPECT_FALSE(TvxRegistry::DeleteValue(HKEY_LOCAL_MACHINE, kSystemKey, u"A", false));
  EXPECT_TRUE(TvxRegistry::DeleteValue(HKEY_LOCAL_MACHINE, kSystemKey, u"A", true));
  // A missing key has nothing to delete.
  for (const bool verify : {false, true}) {
    EXPECT_TRUE(TvxRegistry::DeleteValue(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Missing", u"A", verify));
  }
  EXPECT_FALSE(StoreHasKey(HKEY_LOCAL_MACHINE, {u"SOFTWARE", u"Missing"}));
  EXPECT_TRUE(StoreHasKey(HKEY_LOCAL_MACHINE, kSystem));
  EXPECT_TRUE(Stored(HKEY_LOCAL_MACHINE, {}, u"A"));
}

TEST_F(RegistryTest, DeleteKeyTakesAllItsSubkeys) {
  Store(HKEY_CURRENT_USER, {u"Top", u"Doomed", u"One", u"Deep"}, u"V", REG_DWORD, Dword(1));
  Store(HKEY_CURRENT_USER, {u"Top", u"Doomed", u"Two"}, u"V", REG_DWORD, Dword(2));
  Store(HKEY_CURRENT_USER, {u"Top", u"Doomed"}, u"V", REG_DWORD, Dword(3));
  Store(HKEY_CURRENT_USER, {u"Top", u"Sibling"}, u"V", REG_DWORD, Dword(4));

  // The whole subtree goes, two levels deep included, while the sibling and its value stay.
  EXPECT_TRUE(TvxRegistry::DeleteKey(HKEY_CURRENT_USER, u"top\\doomed"));
  EXPECT_FALSE(StoreHasKey(HKEY_CURRENT_USER, {u"Top", u"Doomed"}));
  EXPECT_TRUE(Stored(HKEY_CURRENT_USER, {u"Top", u"Sibling"}, u"V"));
  // A second delete of the same key fails, unlike DeleteValue on a missing key above; a key name
  // that is empty or only a backslash, the root itself, is refused.
  EXPECT_FALSE(TvxRegistry::DeleteKey(HKEY_CURRENT_USER, u"Top\\Doomed"));
  EXPECT_FALSE(TvxRegistry::DeleteKey(HKEY_CURRENT_USER, u""));
  EXPECT_FALSE(TvxRegistry::DeleteKey(HKEY_CURRENT_USER, u"\\"));
  EXPECT_TRUE(TvxRegistry::DeleteKey(HKEY_CURRENT_USER, u"\\Top"));
  EXPECT_FALSE(StoreHasKey(HKEY_CURRENT_USER, {u"Top"}));
}

// ---- RenameKey ----------------------------------------------------------

TEST_F(RegistryTest, RenameKeyMovesValuesAndSubkeys) {
  Store(HKEY_CURRENT_USER, {u"Old"}, u"V", REG_SZ, Text(u"top"));
  Store(HKEY_CURRENT_USER, {u"Old", u"Sub", u"Deep"}, u"W", REG_DWORD, Dword(9));
  Store(HKEY_CURRENT_USER, {u"Old", u"Other"}, u"X", REG_BINARY, "\x01");

  // The target's parent "Parent" is made on the way; values two levels down move along, and the
  // subkeys keep their creation order, Sub before Other.
  EXPECT_TRUE(TvxRegistry::RenameKey(HKEY_CURRENT_USER, u"old", u"Parent\\New"));
  EXPECT_FALSE(StoreHasKey(HKEY_CURRENT_USER, {u"Old"}));
  EXPECT_EQ(Stored(HKEY_CURRENT_USER, {u"Parent", u"New"}, u"V")->Data, Text(u"top"));
  EXPECT_EQ(Stored(HKEY_CURRENT_USER, {u"Parent", u"New", u"Sub", u"Deep"}, u"W")->Data, Dword(9));
  EXPECT_EQ(Stored(HKEY_CURRENT_USER, {u"Parent", u"New", u"Other"}, u"X")->Data, "\x01");
  TStringList list;
  EXPECT_TRUE(TvxRegistry::GetSubKeys(HKEY_CURRENT_USER, u"Parent\\New", list, false));
  EXPECT_EQ(Items(list), (std::vector<ustring>{u"Sub", u"Other"}));
}

// A taken target, a change of case only and a missing source all count as success without changing
// the file, which is compared byte for byte; an unknown root fails.
TEST_F(RegistryTest, RenameKeyThatHasNothingToMoveChangesNothing) {
  Store(HKEY_CURRENT_USER, {u"Old"}, u"V", REG_SZ, Text(u"old"));
  Store(HKEY_CURRENT_USER, {u"Taken"}, u"V", REG_SZ, Text(u"taken"));
  const std::string before = ReadFile(FileOf("HKEY_CURRENT_USER"));
  EXPECT_TRUE(TvxRegistry::RenameKey(HKEY_CURRENT_USER, u"Old", u"Taken"));
  EXPECT_TRUE(TvxRegistry::RenameKey(HKEY_CURRENT_USER, u"Old", u"OLD"));
  EXPECT_TRUE(TvxRegistry::RenameKey(HKEY_CURRENT_USER, u"Missing", u"New"));
  EXPECT_EQ(ReadFile(FileOf("HKEY_CURRENT_USER")), before);
  EXPECT_FALSE(TvxRegistry::RenameKey(static_cast<HKEY>(0x80000003), u"Old", u"New"));
}

// Moving a key into its own subtree, at any depth, is refused and the file stays as it was.
TEST_F(RegistryTest, RenameKeyIntoItselfIsRefusedAndLosesNothing) {
  Store(HKEY_CURRENT_USER, {u"Old", u"Sub"}, u"V", REG_SZ, Text(u"kept"));
  const std::string before = ReadFile(FileOf("HKEY_CURRENT_USER"));
  EXPECT_FALSE(TvxRegistry::RenameKey(HKEY_CURRENT_USER, u"Old", u"Old\\New"));
  EXPECT_FALSE(TvxRegistry::RenameKey(HKEY_CURRENT_USER, u"Old", u"Old\\Sub2\\New"));
  EXPECT_EQ(ReadFile(FileOf("HKEY_CURRENT_USER")), before);
}

// ---- Listings -----------------------------------------------------------

TEST_F(RegistryTest, ListingsReplaceTheListInCreationOrder) {
  // Listings keep creation order, not name order: Zeta before Alpha, and the default value, named
  // "", last because it was stored last.
  Store(HKEY_LOCAL_MACHINE, kSystem, u"Zeta", REG_SZ, Text(u"z"));
  Store(HKEY_LOCAL_MACHINE, kSystem, u"Alpha", REG_DWORD, Dword(1));
  Store(HKEY_LOCAL_MACHINE, kSystem, u"", REG_SZ, Text(u"default"));
  CreateKey(HKEY_LOCAL_MACHINE, {u"SOFTWARE", u"varlo", u"System", u"Mail"});
  CreateKey(HKEY_LOCAL_MACHINE, {u"SOFTWARE", u"varlo", u"System", u"HTTP", u"Deeper"});
  CreateKey(HKEY_LOCAL_MACHINE, {u"SOFTWARE", u"varlo", u"Empty"});

  TStringList list;
  // A successful listing replaces the list: the stale entry goes, and an empty key leaves an empty
  // list; subkey listings hold direct children only, so neither Deeper nor the sibling Empty
  // appears.
  list.Add(u"stale");
  EXPECT_TRUE(TvxRegistry::GetAttributes(HKEY_LOCAL_MACHINE, kSystemKey, list, false));
  EXPECT_EQ(Items(list), (std::vector<ustring>{u"Zeta", u"Alpha", u""}));
  EXPECT_TRUE(TvxRegistry::GetSubKeys(HKEY_LOCAL_MACHINE, u"\\software\\varlo\\system", list, false));
  EXPECT_EQ(Items(list), (std::vector<ustring>{u"Mail", u"HTTP"}));
  EXPECT_TRUE(TvxRegistry::GetAttributes(HKEY_LOCAL_MACHINE, u"SOFTWARE\\varlo\\Empty", list, false));
  EXPECT_TRUE(Items(list).empty());
  list.Add(u"stale");
  EXPECT_TRUE(TvxRegistry::GetSubKeys(HKEY_LOCAL_MACHINE, u"SOFTWARE\\varlo\\Empty", list, false));
  EXPECT_TRUE(Items(list).empty());
}

TEST_F(RegistryTest, ListingsOfAMissingKeyLeaveTheList) {
  // Both listings share one signature and run through the same checks via a function pointer: a
  // missing key succeeds and keeps the list, canCreate true makes the key, and an unknown root
  // fails with the list kept.
  for (const bool values : {true, false}) {
    const auto listing = values ? TvxRegistry::GetAttributes : TvxRegistry::GetSubKeys;
    TStringList list;
    list.Add(u"kept");
    EXPECT_TRUE(listing(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Missing", list, false));
    EXPECT_FALSE(StoreHasKey(HKEY_LOCAL_MACHINE, {u"SOFTWARE", u"Missing"}));
    EXPECT_TRUE(listing(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Missing", list, true));
    EXPECT_TRUE(StoreHasKey(HKEY_LOCAL_MACHINE, {u"SOFTWARE", u"Missing"}));
    EXPECT_EQ(Items(list), std::vector<ustring>{u"kept"});
    EXPECT_FALSE(listing(static_cast<HKEY>(0x80000003), u"SOFTWARE", list, true));
    EXPECT_EQ(Items(list), std::vector<ustring>{u"kept"});
    // The second round gets its own folder, so the key made in the first round is missing again.
    UseFolder(NewFolder());
  }
}

// ---- Class identifiers --------------------------------------------------

TEST_F(RegistryTest, ClassIDAvailable) {
  // The two identifiers differ only in their last byte; only the first is registered, through its
  // braced text under CLSID.
  const TGUID registered{0x0A1B2C3D, 0x4E5F, 0x6071, {0x82, 0x93, 0xA4, 0xB5, 0xC6, 0xD7, 0xE8, 0xF9}};
  const TGUID other{0x0A1B2C3D, 0x4E5F, 0x6071, {0x82, 0x93, 0xA4, 0xB5, 0xC6, 0xD7, 0xE8, 0xFA}};
  const std::string id = "{0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9}";
  CreateKey(HKEY_CLASSES_ROOT, {u"CLSID", AnsiToWide(id), u"InprocServer32"});

  EXPECT_TRUE(TvxRegistry::ClassIDAvailable(registered));
  // Lookups by text need the braces but not a given case; text without braces and empty text are
  // not found.
  EXPECT_TRUE(TvxRegistry::ClassIDAvailable(id));
  EXPECT_TRUE(TvxRegistry::ClassIDAvailable("{0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8f9}"));
  EXPECT_FALSE(TvxRegistry::ClassIDAvailable(other));
  EXPECT_FALSE(TvxRegistry::ClassIDAvailable("0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9"));
  EXPECT_FALSE(TvxRegistry::ClassIDAvailable(""));
  // Only HKEY_CLASSES_ROOT registers classes.
  CreateKey(HKEY_LOCAL_MACHINE, {u"CLSID", AnsiToWide(GuidToString(other))});
  EXPECT_FALSE(TvxRegistry::ClassIDAvailable(other));
}

// ---- A registry this process may only read -------------------------------

TEST_F(RegistryTest, ARegistryThatMayOnlyBeReadIsReadAndLeftAlone) {
  Store(HKEY_LOCAL_MACHINE, kSystem, u"Count", REG_DWORD, Dword(3));
  CreateKey(HKEY_LOCAL_MACHINE, {u"SOFTWARE", u"varlo", u"System", u"Sub"});
  // Folder 0755 and file 0444 leave the registry readable but not writable for the unprivileged
  // child.
  ASSERT_EQ(chmod(Folder.c_str(), 0755), 0);
  const std::string file = FileOf("HKEY_LOCAL_MACHINE");
  ASSERT_EQ(chmod(file.c_str(), 0444), 0);
  const std::string before = ReadFile(file);

  const std::string result = RunUnprivileged([] {
    const HKEY root = HKEY_LOCAL_MACHINE;
    std::string r = Flag(TvxRegistry::GetValue(root, kSystemKey, u"Count", 0, true) == Variant(3));
    r += Flag(TvxRegistry::GetValue(root, kSystemKey, u"Missing", 5, true) == Variant(5));
    r += Flag(TvxRegistry::ValueExists(root, kSystemKey, u"Count"));
    r += Flag(TvxRegistry::KeyExists(root, kSystemKey));
    r += Flag(TvxRegistry::SetValue(root, kSystemKey, u"Count", 4, false));
    r += Flag(TvxRegistry::DeleteValue(root, kSystemKey, u"Count", false));
    r += Flag(TvxRegistry::DeleteValue(root, kSystemKey, u"Count", true));
    r += Flag(TvxRegistry::DeleteKey(root, u"SOFTWARE\\varlo\\System\\Sub"));
    r += Flag(TvxRegistry::RenameKey(root, u"SOFTWARE\\varlo\\System\\Sub", u"SOFTWARE\\New"));
    TStringList list;
    r += Flag(TvxRegistry::GetSubKeys(root, kSystemKey, list, false) && list.Count() == 1);
    r += Flag(TvxRegistry::GetAttributes(root, u"SOFTWARE\\Missing", list, true));
    return r;
  });
  // One character per call, 1 for true: the four reads and lookups succeed, GetValue with
  // canCreate giving its defaults; SetValue, both DeleteValue calls, DeleteKey and RenameKey fail;
  // GetSubKeys finds the one subkey Sub, and GetAttributes on a missing key with canCreate still
  // reports success.
  EXPECT_EQ(result, "11110000011");
  // None of the failed writes changed the file.
  EXPECT_EQ(ReadFile(file), before);
}

}  // namespace
