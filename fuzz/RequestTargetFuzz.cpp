// Fuzzes the server's reading of request targets and Host fields against a
// model of its own: the grammar of URIs (RFC 3986, appendix A) and the forms
// of HTTP/1.1 targets (RFC 9112 section 3.2) transcribed rule by rule into
// small matchers that give every position where a rule may end, and the
// parts read off the one parse that covers the whole text. The model shares
// no code with the reader. Besides the grammar it holds what HTTP's prose
// asks: an http(s) URI names a host and no user; a port is a TCP port
// (at most 65535; for CONNECT present and not 0); the authority form is
// CONNECT's alone and CONNECT takes no other; "*" is for OPTIONS alone.
//
// Input: a control byte (method, version, whether a Host field is sent), a
// byte choosing how a whole request is cut into pieces, the target's length,
// the target, and the Host field's value. The target and the value are
// judged directly, and inside a whole request fed whole, in pieces and
// byte by byte: the verdict, the path, query and host must be the model's.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/FuzzInput.h"
#include "platform/http/vxHttpFields.h"
#include "platform/http/vxHttpRequestReader.h"
#include "platform/http/vxHttpRequestTarget.h"

namespace {

using vxFuzz::Check;

// ---- the matchers: a rule gives the positions where a match from At ends ----

using TEnds = std::set<size_t>;
using TRule = std::function<TEnds(std::string_view, size_t)>;

TRule Byte(bool (*takes)(unsigned char)) {
  return [takes](std::string_view text, size_t at) {
    return at < text.size() && takes(static_cast<unsigned char>(text[at])) ? TEnds{at + 1} : TEnds{};
  };
}

unsigned char Lower(unsigned char c) { return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c + 32) : c; }

// A quoted string of ABNF: letters match in either case.
TRule Lit(std::string literal) {
  return [literal](std::string_view text, size_t at) {
    if (text.size() - at < literal.size()) return TEnds{};
    for (size_t i = 0; i < literal.size(); ++i)
      if (Lower(static_cast<unsigned char>(text[at + i])) != Lower(static_cast<unsigned char>(literal[i])))
        return TEnds{};
    return TEnds{at + literal.size()};
  };
}

TRule Seq(std::vector<TRule> rules) {
  return [rules](std::string_view text, size_t at) {
    TEnds ends{at};
    for (const TRule& rule : rules) {
      TEnds next;
      for (const size_t from : ends) next.merge(rule(text, from));
      ends = std::move(next);
    }
    return ends;
  };
}

TRule Alt(std::vector<TRule> rules) {
  return [rules](std::string_view text, size_t at) {
    TEnds ends;
    for (const TRule& rule : rules) ends.merge(rule(text, at));
    return ends;
  };
}

// Min to Max repetitions of Rule (Max < 0: any number).
TRule Rep(int min, int max, TRule rule) {
  return [min, max, rule](std::string_view text, size_t at) {
    TEnds ends, frontier{at};
    if (min == 0) ends.insert(at);
    for (int count = 1; !frontier.empty() && (max < 0 || count <= max); ++count) {
      TEnds next;
      for (const size_t from : frontier) next.merge(rule(text, from));
      if (count >= min) {
        // Past the minimum a position once reached goes on alike.
        if (max < 0) std::erase_if(next, [&ends](size_t end) { return ends.contains(end); });
        ends.insert(next.begin(), next.end());
      }
      frontier = std::move(next);
    }
    return ends;
  };
}

TRule Opt(TRule rule) { return Rep(0, 1, std::move(rule)); }

TRule AnyOf(std::string_view bytes) {
  std::vector<TRule> rules;
  for (const char c : bytes) rules.push_back(Lit(std::string(1, c)));
  return Alt(rules);
}

bool Matches(const TRule& rule, std::string_view text) { return rule(text, 0).contains(text.size()); }

// ---- RFC 3986 appendix A and RFC 9110 / 9112 ----

struct TGrammar {
  TRule Alpha = Byte([](unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); });
  TRule Digit = Byte([](unsigned char c) { return c >= '0' && c <= '9'; });
  TRule HexDig = Alt({Digit, AnyOf("ABCDEF")});
  TRule Unreserved = Alt({Alpha, Digit, AnyOf("-._~")});
  TRule SubDelims = AnyOf("!$&'()*+,;=");
  TRule PctEncoded = Seq({Lit("%"), HexDig, HexDig});
  TRule PChar = Alt({Unreserved, PctEncoded, SubDelims, Lit(":"), Lit("@")});
  TRule Segment = Rep(0, -1, PChar);
  TRule AbsolutePath = Rep(1, -1, Seq({Lit("/"), Segment}));
  TRule PathAbempty = Rep(0, -1, Seq({Lit("/"), Segment}));
  TRule Query = Rep(0, -1, Alt({PChar, Lit("/"), Lit("?")}));
  TRule DecOctet = Alt({Digit, Seq({Byte([](unsigned char c) { return c >= '1' && c <= '9'; }), Digit}),
                        Seq({Lit("1"), Digit, Digit}),
                        Seq({Lit("2"), Byte([](unsigned char c) { return c >= '0' && c <= '4'; }), Digit}),
                        Seq({Lit("25"), Byte([](unsigned char c) { return c >= '0' && c <= '5'; })})});
  TRule IPv4Address = Seq({DecOctet, Lit("."), DecOctet, Lit("."), DecOctet, Lit("."), DecOctet});
  TRule H16 = Rep(1, 4, HexDig);
  TRule H16Colon = Seq({H16, Lit(":")});
  TRule Ls32 = Alt({Seq({H16, Lit(":"), H16}), IPv4Address});
  // [ *N( h16 ":" ) h16 ]
  TRule Before(int n) { return Opt(Seq({Rep(0, n, H16Colon), H16})); }
  TRule IPv6Address = Alt({
      Seq({Rep(6, 6, H16Colon), Ls32}),
      Seq({Lit("::"), Rep(5, 5, H16Colon), Ls32}),
      Seq({Opt(H16), Lit("::"), Rep(4, 4, H16Colon), Ls32}),
      Seq({Before(1), Lit("::"), Rep(3, 3, H16Colon), Ls32}),
      Seq({Before(2), Lit("::"), Rep(2, 2, H16Colon), Ls32}),
      Seq({Before(3), Lit("::"), H16Colon, Ls32}),
      Seq({Before(4), Lit("::"), Ls32}),
      Seq({Before(5), Lit("::"), H16}),
      Seq({Before(6), Lit("::")}),
  });
  TRule IPvFuture = Seq({Lit("v"), Rep(1, -1, HexDig), Lit("."), Rep(1, -1, Alt({Unreserved, SubDelims, Lit(":")}))});
  TRule IPLiteral = Seq({Lit("["), Alt({IPv6Address, IPvFuture}), Lit("]")});
  TRule RegName = Rep(0, -1, Alt({Unreserved, PctEncoded, SubDelims}));
  TRule Host = Alt({IPLiteral, IPv4Address, RegName});
  TRule Port = Rep(0, -1, Digit);
};

const TGrammar& Grammar() {
  static const TGrammar grammar;
  return grammar;
}

// A port's digits as a TCP port's number, or none past 65535.
std::optional<unsigned> PortNumber(std::string_view digits) {
  while (!digits.empty() && digits.front() == '0') digits.remove_prefix(1);
  if (digits.size() > 5) return std::nullopt;
  unsigned number = 0;
  for (const char c : digits) number = number * 10 + static_cast<unsigned>(c - '0');
  if (number > 65535) return std::nullopt;
  return number;
}

struct TParse {
  bool Accepted = false;
  std::string Path, Query, Authority;
  bool operator==(const TParse&) const = default;
};

// Keeps Parse as the text's reading; two different readings of one text
// would be a fault of the model.
void Take(std::optional<TParse>& reading, TParse parse) {
  parse.Accepted = true;
  Check(!reading || *reading == parse);
  reading = std::move(parse);
}

// Every way "host [ : port ]" may stand from At: the host's and the
// authority's ends; the port's number must fit (and be given, and not 0,
// when PortNeeded).
struct TAuthorityEnd {
  size_t HostEnd, End;
};
std::vector<TAuthorityEnd> AuthorityEnds(std::string_view text, size_t at, bool portNeeded) {
  const TGrammar& g = Grammar();
  std::vector<TAuthorityEnd> ends;
  for (const size_t hostEnd : g.Host(text, at)) {
    if (!portNeeded) ends.push_back({hostEnd, hostEnd});
    if (hostEnd == text.size() || text[hostEnd] != ':') continue;
    for (const size_t portEnd : g.Port(text, hostEnd + 1)) {
      const std::string_view digits = text.substr(hostEnd + 1, portEnd - hostEnd - 1);
      const std::optional<unsigned> number = PortNumber(digits);
      if (number && (!portNeeded || (!digits.empty() && *number > 0))) ends.push_back({hostEnd, portEnd});
    }
  }
  return ends;
}

// "?" query, or nothing, from At to the end.
bool QueryToEnd(std::string_view text, size_t at, std::string& query) {
  if (at == text.size()) {
    query.clear();
    return true;
  }
  if (text[at] != '?' || !Matches(Grammar().Query, text.substr(at + 1))) return false;
  query = text.substr(at + 1);
  return true;
}

TParse ModelTarget(std::string_view method, std::string_view target) {
  const TGrammar& g = Grammar();
  std::optional<TParse> reading;
  if (method == "CONNECT") {
    // authority-form = uri-host ":" port, a host named.
    for (const TAuthorityEnd& end : AuthorityEnds(target, 0, true))
      if (end.End == target.size() && end.HostEnd > 0) Take(reading, {true, "", "", std::string(target)});
    return reading.value_or(TParse{});
  }
  if (target == "*") return method == "OPTIONS" ? TParse{true, "*", "", ""} : TParse{};
  // origin-form = absolute-path [ "?" query ]
  for (const size_t pathEnd : g.AbsolutePath(target, 0)) {
    TParse parse{true, std::string(target.substr(0, pathEnd)), "", ""};
    if (QueryToEnd(target, pathEnd, parse.Query)) Take(reading, parse);
  }
  // absolute-form, of the http and https schemes: scheme "://" authority
  // path-abempty [ "?" query ], with a host and no user information.
  for (const char* scheme : {"http://", "https://"}) {
    for (const size_t authorityAt : Lit(scheme)(target, 0)) {
      for (const TAuthorityEnd& end : AuthorityEnds(target, authorityAt, false)) {
        if (end.HostEnd == authorityAt) continue;
        for (const size_t pathEnd : g.PathAbempty(target, end.End)) {
          TParse parse{true, std::string(target.substr(end.End, pathEnd - end.End)), "",
                       std::string(target.substr(authorityAt, end.End - authorityAt))};
          if (parse.Path.empty()) parse.Path = "/";
          if (QueryToEnd(target, pathEnd, parse.Query)) Take(reading, parse);
        }
      }
    }
  }
  return reading.value_or(TParse{});
}

// Host = uri-host [ ":" port ]
bool ModelHost(std::string_view value) {
  for (const TAuthorityEnd& end : AuthorityEnds(value, 0, false))
    if (end.End == value.size()) return true;
  return false;
}

std::string_view WithoutBlanks(std::string_view value) {
  while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
  while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
  return value;
}

// ---- the reader, fed a whole request ----

struct TOutcome {
  int Status = 0;  // 0: served
  std::string Path, Query, Host, HostField;
  bool operator==(const TOutcome&) const = default;
};

TOutcome Serve(const std::string& request, const std::vector<size_t>& pieces) {
  THttpRequestReader reader({});
  size_t at = 0;
  for (size_t i = 0; at < request.size(); ++i) {
    const size_t piece = pieces.empty() ? request.size() : pieces[i % pieces.size()];
    reader.Feed(std::string_view(request).substr(at, piece));
    at += piece;
  }
  reader.FeedEnd();
  TOutcome outcome;
  if (!reader.Complete()) {
    Check(reader.Failed() && !reader.FailureText().empty());
    outcome.Status = reader.FailureStatus();
    return outcome;
  }
  const THttpServerRequest served = reader.TakeRequest();
  const THttpHeaderField* field = vxHttpFields::Find(served.Headers, "Host");
  return {0, served.Path, served.Query, served.Host, field != nullptr ? field->Value : "-"};
}

const char* const Methods[] = {"GET", "OPTIONS", "CONNECT", "POST", "HEAD", "options", "connect", "PROPFIND"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  if (Size < 3) return 0;
  const uint8_t control = Data[0], cut = Data[1];
  const size_t targetLength = std::min<size_t>(Data[2], Size - 3);
  const std::string target(reinterpret_cast<const char*>(Data) + 3, targetLength);
  const std::string hostValue(reinterpret_cast<const char*>(Data) + 3 + targetLength, Size - 3 - targetLength);
  const std::string method = Methods[control & 7];
  const bool http10 = (control & 8) != 0, sendHost = (control & 16) == 0;

  // The target and the Host field's value on their own.
  const TParse expected = ModelTarget(method, target);
  const THttpRequestTarget read = vxHttpRequestTarget::Read(method, target);
  Check(read.Problem.empty() == expected.Accepted);
  if (expected.Accepted) Check(read.Path == expected.Path && read.Query == expected.Query &&
                               read.Authority == expected.Authority);
  Check(vxHttpRequestTarget::IsHostAndPort(hostValue) == ModelHost(hostValue));

  // In a whole request. A line break in either would make another request
  // of it, which the other harness of the reader covers.
  if (target.find_first_of("\r\n") != std::string::npos || hostValue.find_first_of("\r\n") != std::string::npos)
    return 0;
  const std::string_view hostField = WithoutBlanks(hostValue);
  std::string request = method + " " + target + (http10 ? " HTTP/1.0\r\n" : " HTTP/1.1\r\n");
  if (sendHost) request += "Host: " + hostValue + "\r\n";
  request += "\r\n";
  TOutcome model;
  if (!expected.Accepted || (sendHost && !ModelHost(hostField)) || (!sendHost && !http10)) {
    model.Status = 400;
  } else {
    model.Path = expected.Path;
    model.Query = expected.Query;
    model.Host = !expected.Authority.empty() ? expected.Authority : sendHost ? std::string(hostField) : "";
    model.HostField = sendHost ? model.Host : "-";
  }
  std::vector<size_t> pieces;
  for (int i = 0; i < 8; ++i) pieces.push_back(1 + ((cut >> i) & 1) * (3 + i * 5));
  Check(Serve(request, {}) == model);
  Check(Serve(request, pieces) == model);
  Check(Serve(request, {1}) == model);
  return 0;
}
