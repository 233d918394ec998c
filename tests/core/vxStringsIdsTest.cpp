// Through the class's own header, which must offer these routines too.
#include "core/vxStrings.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <random>

namespace {

// Four bytes of n, lowest first, then the text; n is given apart from the text so tests can build
// headers that disagree with the content, e.g. ("abc", 3) gives 03 00 00 00 a b c.
std::string LengthPrefixed(const std::string& text, uint32_t n) {
  std::string content;
  for (int i = 0; i < 4; ++i) content.push_back(static_cast<char>((n >> (8 * i)) & 0xFF));
  return content + text;
}

// Empty text, every byte value and over a mebibyte of repeated bytes must all come back unchanged.
TEST(CompressString, RoundTripsEveryByte) {
  std::string all;
  for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
  for (const std::string& s : {std::string(), all, std::string(1 << 20, 'x') + all}) {
    const std::string packed = TvxStrings::CompressString(s);
    EXPECT_EQ(TvxStrings::DecompressString(packed), s);
  }
}

TEST(CompressString, Format) {
  const std::string packed = TvxStrings::CompressString("");
  ASSERT_GE(packed.size(), 2u);
  // These two bytes are the zlib stream header written at the best compression level, matching the
  // compress2 call in the next test.
  EXPECT_EQ(static_cast<unsigned char>(packed[0]), 0x78);
  EXPECT_EQ(static_cast<unsigned char>(packed[1]), 0xDA);
  // The content of the empty text is four zero bytes.
  vxZlib::TInflater inflater(packed);
  std::string content;
  inflater.Read(content, 100);
  EXPECT_EQ(content, std::string(4, '\0'));
  // The content of a text is its little-endian length and its bytes.
  const std::string abc = TvxStrings::CompressString("abc");
  vxZlib::TInflater second(abc);
  content.clear();
  second.Read(content, 100);
  EXPECT_EQ(content, LengthPrefixed("abc", 3));
}

// Written piece by piece, the compressed text is zlib's own one-call
// compression at the best level (window 15, memory level 8, default
// strategy) of the length and the bytes, however the bytes are cut: for
// empty, short, incompressible and highly compressible texts, in pieces of
// one byte, around zlib's buffers and at random.
TEST(CompressString, WrittenInPiecesItIsZlibsOneCallCompression) {
  // A fixed seed makes both the noise and the random piece sizes the same on every run.
  std::mt19937 random(68);
  std::string noise(3 << 20, '\0');
  for (char& c : noise) c = static_cast<char>(random());
  // The texts cover empty, one to three bytes, random data of 70000 bytes and of 3 MiB, 5 MiB of
  // one byte, and half repetitive, half random data.
  const std::string texts[] = {std::string(), "a", "ab", "abc", noise.substr(0, 70000), noise,
                               std::string(5 << 20, 'z'), std::string(200000, 'x') + noise.substr(0, 200000)};
  for (const std::string& text : texts) {
    const std::string content = LengthPrefixed(text, static_cast<uint32_t>(text.size()));
    // compressBound gives room for any result, and the buffer is cut to the size compress2
    // reports.
    std::string expected(compressBound(content.size()), '\0');
    uLongf size = expected.size();
    ASSERT_EQ(compress2(reinterpret_cast<Bytef*>(expected.data()), &size,
                        reinterpret_cast<const Bytef*>(content.data()), content.size(), Z_BEST_COMPRESSION),
              Z_OK);
    expected.resize(size);
    EXPECT_EQ(TvxStrings::CompressString(text), expected) << text.size();
    // A piece of 0 means random lengths below 100000; the compressor is given the full length
    // before any byte, which its output must begin with.
    for (const size_t piece : {size_t{0}, size_t{1}, size_t{4095}, size_t{65536}, size_t{65537}}) {
      if (piece == 1 && text.size() > 100000) continue;  // byte by byte on the short ones
      std::string out;
      size_t calls = 0;
      TvxStrings::TCompressor compressor(text.size(), [&](std::string_view Bytes) {
        out.append(Bytes);
        ++calls;
      });
      for (size_t at = 0; at < text.size();) {
        // The last piece may reach past the end: substr stops at the text's end and at then passes
        // size, ending the loop.
        const size_t n = piece == 0 ? random() % 100000 : piece;
        compressor.Write(std::string_view(text).substr(at, n));
        at += n;
      }
      compressor.Finish();
      EXPECT_EQ(out, expected) << text.size() << " in pieces of " << piece;
      // Large outputs must arrive in more than ten callback calls, so the output is handed on
      // while writing rather than in one piece at the end.
      if (expected.size() > (1 << 20)) {
        EXPECT_GT(calls, 10u);
      }
    }
  }
  // A length of 2^31 is refused when the compressor is made, before any byte is written.
  EXPECT_THROW(TvxStrings::TCompressor(size_t{1} << 31, [](std::string_view) {}), EZCompressionError);
}

TEST(DecompressString, RejectsWhatCompressStringDidNotMake) {
  struct Case {
    const char* what;
    std::string input;
  };
  const std::string good = TvxStrings::CompressString("hello world");
  std::string damaged = good;
  damaged[damaged.size() - 1] ^= 0x55;  // checksum
  // Each case breaks a different rule: no zlib stream, no bytes, a cut stream, a bad checksum,
  // content shorter than the four-byte length, and a length far past the content.
  const Case cases[] = {
      {"no zlib stream", "abc"},
      {"empty input", ""},
      {"cut stream", good.substr(0, good.size() - 5)},
      {"damaged checksum", damaged},
      {"fewer than four bytes", vxZlib::Deflate({"ab"}, 9)},
      {"length larger than the text", vxZlib::Deflate({LengthPrefixed("abc", 0x7FFFFFF0)}, 9)},
  };
  for (const Case& c : cases) {
    EXPECT_THROW(TvxStrings::DecompressString(c.input), EZDecompressionError) << c.what;
  }
}

TEST(DecompressString, ContentLongerThanItsLengthGivesTheFirstBytes) {
  // A length shorter than the content gives only that many bytes; a length of 0 gives empty text
  // although 200000 bytes follow.
  EXPECT_EQ(TvxStrings::DecompressString(vxZlib::Deflate({LengthPrefixed("abcdef", 3)}, 9)), "abc");
  EXPECT_EQ(TvxStrings::DecompressString(vxZlib::Deflate({LengthPrefixed(std::string(200000, 'x'), 0)}, 9)), "");
  // The rest is still checked: a damaged checksum behind it raises.
  std::string damaged = vxZlib::Deflate({LengthPrefixed("abcdef", 3)}, 9);
  damaged[damaged.size() - 1] ^= 0x55;
  // Even the bytes past the length are inflated, so a bad checksum at the end still raises.
  EXPECT_THROW(TvxStrings::DecompressString(damaged), EZDecompressionError);
}

TEST(DecompressString, ErrorClassName) {
  try {
    TvxStrings::DecompressString("abc");
    FAIL();
  } catch (const Exception& e) {
    // The exception must report its own class name, not that of a base class.
    EXPECT_STREQ(e.ClassName(), "EZDecompressionError");
  }
}

}  // namespace

#include "core/vxToolsSystem.h"
#include "platform/time/vxDateUtils.h"

namespace {

// A fixed world: Tuesday, 5 March 2024, 14:30:07.123, German settings,
// GUIDs counting up.
class PlaceholderTest : public ::testing::Test {
 protected:
  // Every source is a lambda with a fixed answer, so expansions are the same on any machine;
  // NewGuid counts up from 1, giving {00000001-0000-4000-8000-000000000000} first.
  PlaceholderTest() : FSettings(TFormatSettings::FromLocale("de_DE")) {
    FSources.Now = [] { return vxRuntime::EncodeDateTime(2024, 3, 5, 14, 30, 7, 123); };
    FSources.UserName = [] { return ustring(u"jsmith"); };
    FSources.ComputerName = [] { return ustring(u"pc01"); };
    FSources.UserPrincipalName = [] { return ustring(u"PC01\\jsmith"); };
    FSources.FullyQualifiedHostName = [] { return ustring(u"pc01.example.org"); };
    FSources.NewGuid = [this] {
      ++FGuids;
      return "{0000000" + std::to_string(FGuids) + "-0000-4000-8000-000000000000}";
    };
    FSources.Settings = [this]() -> const TFormatSettings& { return FSettings; };
  }

  // Empty user and host let the sources supply the names, as GivenNames shows.
  ustring Expand(const ustring& text, const ustring& user = u"", const ustring& host = u"") {
    return TvxStrings::CheckDefaultPlaceHolders(text, user, host, FSources);
  }

  TFormatSettings FSettings;
  TvxStrings::TPlaceholderSources FSources;
  int FGuids = 0;
};

TEST_F(PlaceholderTest, Table) {
  struct Case {
    ustring text, expanded;
  };
  // Worked cases: %d gives 5 and %dd 05; %Date is read as %D, the day, plus "ate"; %hours is
  // %hour, 14, plus a plain s; %timestamp is year to milliseconds in one run of digits; a lone %
  // stays as it is.
  const Case cases[] = {
      {u"no placeholder", u"no placeholder"},
      {u"%d.%m.%yyyy", u"5.3.2024"},
      {u"%dd.%mm.%yy", u"05.03.24"},
      {u"%date|%DATE", u"05.03.2024|05.03.2024"},
      {u"%Date", u"5ate"},  // not a spelling of %date, but it holds %D, the day
      {u"%Year", u"%Year"},
      {u"%year %YEAR", u"2024 2024"},
      {u"%timestamp", u"20240305143007123"},
      {u"%time / %shorttime", u"14:30:07 / 14:30"},
      {u"%dayname %day %days", u"Dienstag Dienstag Dienstags"},
      {u"%hours:%minute:%ss.%zzz", u"14s:30:07.123"},
      {u"Q%quarter", u"Q1"},
      {u"%user %username %USER", u"jsmith jsmith jsmith"},
      {u"%userprincipal", u"PC01\\jsmith"},
      {u"%host %computer %computername", u"pc01 pc01 pc01"},
      {u"%hostdnsfullqualified", u"pc01.example.org"},
      {u"100%", u"100%"},
  };
  for (const Case& c : cases) EXPECT_EQ(Expand(c.text), c.expanded) << WideToUtf8(c.text);
  // The month names come from the German settings: %month the full name, %mmm the settings' short
  // name of March, %mm the number.
  EXPECT_EQ(Expand(u"%month %mmm %mm"), u"März " + FSettings.ShortMonthNames[2] + u" 03");
}

TEST_F(PlaceholderTest, GivenNames) {
  // A given user replaces %user and %username but not %userprincipal; a given host replaces %host
  // but not the fully qualified name.
  EXPECT_EQ(Expand(u"%user/%username/%userprincipal", u"x"), u"x/x/PC01\\jsmith");
  EXPECT_EQ(Expand(u"%host/%hostdnsfullqualified", u"", u"mailhost"), u"mailhost/pc01.example.org");
  // A later placeholder acts on a value an earlier one brought in.
  EXPECT_EQ(Expand(u"%user", u"%computer"), u"pc01");
}

TEST_F(PlaceholderTest, IdentifiersOncePerCall) {
  // Within one call every %id, in any case, shares one GUID without braces and dashes; the next
  // call draws a new one, and %guid draws its own, braces kept: 2 for %id, 3 for %guid.
  EXPECT_EQ(Expand(u"%id-%ID"), u"00000001000040008000000000000000-00000001000040008000000000000000");
  EXPECT_EQ(Expand(u"%id %guid"), u"00000002000040008000000000000000 {00000003-0000-4000-8000-000000000000}");
}

TEST_F(PlaceholderTest, ValuesOnlyWhenTheirPlaceholderOccurs) {
  // Throwing sources matter only when their placeholder occurs; when it does, the exception
  // reaches the caller.
  FSources.UserPrincipalName = []() -> ustring { throw Exception("directory unreachable"); };
  FSources.NewGuid = []() -> std::string { throw Exception("no GUIDs"); };
  EXPECT_EQ(Expand(u"%user on %host"), u"jsmith on pc01");
  EXPECT_THROW(Expand(u"%userprincipal"), Exception);  // failures reach the caller
}

TEST(Placeholders, SystemSources) {
  // Without given sources the system's are used; %id is 32 characters, CreateGuidStr 38, with
  // braces and dashes.
  EXPECT_EQ(TvxStrings::CheckDefaultPlaceHolders(u"plain text", u"", u""), u"plain text");
  EXPECT_EQ(TvxStrings::CheckDefaultPlaceHolders(u"%user@%host", u"", u""),
            TvxTools::GetUserName() + u"@" + TvxTools::GetComputerName());
  const ustring id = TvxStrings::CheckDefaultPlaceHolders(u"%id", u"", u"");
  EXPECT_EQ(id.size(), 32u);
  EXPECT_EQ(TvxStrings::CreateId().Length(), 32u);
  EXPECT_EQ(TvxStrings::CreateGuidStr().size(), 38u);
}

}  // namespace
