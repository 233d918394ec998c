// Fuzzes where a redirect sends (vxHttpRoute::ResolveReference) against the
// reference resolution of RFC 3986 section 5.2, written here on its own:
// the split of appendix B, the strict transform of 5.2.2, the merge of
// 5.2.3, remove_dot_segments of 5.2.4 and the recomposition of 5.3.
//
// Input: the base and the reference, separated by a zero byte. Where both
// hold only bytes a URI holds in place (no "[", "]", no second "#"), a
// resolution the client makes must be the model's, byte for byte, when it
// names a host (the only kind a client follows). For any
// input, what the client resolves to holds no byte a request target may
// not (outside the host's brackets), so it can go on the wire.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz/FuzzInput.h"
#include "platform/http/vxHttpRoute.h"

namespace {

using vxFuzz::Check;

bool IsUriByte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         std::string_view("-._~!$&'()*+,;=:@/?").find(c) != std::string_view::npos;
}

bool IsHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Whether Text holds only bytes of a URI in place: the URI bytes, "%" with
// two hexadecimal digits, one "#" at most.
bool IsPlain(std::string_view text) {
  bool fragment = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '#' && !fragment) {
      fragment = true;
    } else if (c == '%') {
      if (i + 2 >= text.size() || !IsHex(text[i + 1]) || !IsHex(text[i + 2])) return false;
    } else if (!IsUriByte(c)) {
      return false;
    }
  }
  return true;
}

// ---- RFC 3986 section 5.2 ----

struct TParts {
  std::optional<std::string> Scheme, Authority, Query, Fragment;
  std::string Path;
};

// Appendix B: ^(([^:/?#]+):)?(//([^/?#]*))?([^?#]*)(\?([^#]*))?(#(.*))?
TParts Split(std::string_view uri) {
  TParts parts;
  size_t at = 0;
  const size_t first = uri.find_first_of(":/?#");
  if (first != std::string_view::npos && first > 0 && uri[first] == ':') {
    parts.Scheme = std::string(uri.substr(0, first));
    at = first + 1;
  }
  if (uri.substr(at, 2) == "//") {
    const size_t end = std::min(uri.find_first_of("/?#", at + 2), uri.size());
    parts.Authority = std::string(uri.substr(at + 2, end - at - 2));
    at = end;
  }
  const size_t pathEnd = std::min(uri.find_first_of("?#", at), uri.size());
  parts.Path = std::string(uri.substr(at, pathEnd - at));
  at = pathEnd;
  if (at < uri.size() && uri[at] == '?') {
    const size_t end = std::min(uri.find('#', at + 1), uri.size());
    parts.Query = std::string(uri.substr(at + 1, end - at - 1));
    at = end;
  }
  if (at < uri.size() && uri[at] == '#') parts.Fragment = std::string(uri.substr(at + 1));
  return parts;
}

// Removes the last segment of Output and its "/" before it, if any.
void PopSegment(std::string& output) {
  const size_t slash = output.rfind('/');
  output.erase(slash == std::string::npos ? 0 : slash);
}

// 5.2.4, step by step.
std::string RemoveDotSegments(std::string input) {
  std::string output;
  while (!input.empty()) {
    if (input.starts_with("../")) {
      input.erase(0, 3);
    } else if (input.starts_with("./")) {
      input.erase(0, 2);
    } else if (input.starts_with("/./")) {
      input.replace(0, 3, "/");
    } else if (input == "/.") {
      input = "/";
    } else if (input.starts_with("/../")) {
      input.replace(0, 4, "/");
      PopSegment(output);
    } else if (input == "/..") {
      input = "/";
      PopSegment(output);
    } else if (input == "." || input == "..") {
      input.clear();
    } else {
      const size_t next = std::min(input.find('/', input[0] == '/' ? 1 : 0), input.size());
      output += input.substr(0, next);
      input.erase(0, next);
    }
  }
  return output;
}

// 5.2.3.
std::string Merge(const TParts& base, const std::string& path) {
  if (base.Authority && base.Path.empty()) return "/" + path;
  const size_t slash = base.Path.rfind('/');
  return slash == std::string::npos ? path : base.Path.substr(0, slash + 1) + path;
}

// 5.2.2 (strict).
TParts Resolve(const TParts& base, const TParts& reference) {
  TParts target;
  if (reference.Scheme) {
    target = reference;
    target.Path = RemoveDotSegments(reference.Path);
  } else {
    if (reference.Authority) {
      target.Authority = reference.Authority;
      target.Path = RemoveDotSegments(reference.Path);
      target.Query = reference.Query;
    } else {
      if (reference.Path.empty()) {
        target.Path = base.Path;
        target.Query = reference.Query ? reference.Query : base.Query;
      } else {
        target.Path = reference.Path.starts_with('/') ? RemoveDotSegments(reference.Path)
                                                      : RemoveDotSegments(Merge(base, reference.Path));
        target.Query = reference.Query;
      }
      target.Authority = base.Authority;
    }
    target.Scheme = base.Scheme;
  }
  target.Fragment = reference.Fragment;
  return target;
}

// 5.3.
std::string Recompose(const TParts& target) {
  std::string result;
  if (target.Scheme) result += *target.Scheme + ":";
  if (target.Authority) result += "//" + *target.Authority;
  result += target.Path;
  if (target.Query) result += "?" + *target.Query;
  if (target.Fragment) result += "#" + *target.Fragment;
  return result;
}

// Whether Text could go into a request target as it is: URI bytes, "%" with
// two hexadecimal digits, one "#", and "[" "]" only in the authority.
bool IsWireSafe(std::string_view text) {
  const TParts parts = Split(text);
  std::string authority = parts.Authority.value_or("");
  std::erase_if(authority, [](char c) { return c == '[' || c == ']'; });
  const std::string rest =
      parts.Path + (parts.Query ? "?" + *parts.Query : "") + (parts.Fragment ? "#" + *parts.Fragment : "");
  return IsPlain(parts.Scheme.value_or("")) && IsPlain(authority) && IsPlain(rest);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<std::string> fields = vxFuzz::Fields(data, size, 2);
  const std::string& base = fields[0];
  const std::string& reference = fields[1];
  bool hostless = false;
  const std::optional<std::string> resolved = vxHttpRoute::ResolveReference(base, reference, &hostless);
  if (!resolved) return 0;
  Check(IsWireSafe(*resolved));
  // Told as the result itself, read again, tells it.
  Check(hostless == vxHttpRoute::IsHostlessHttp(*resolved));
  if (IsPlain(base) && IsPlain(reference) && base.find_first_of("[]") == std::string::npos) {
    const TParts baseParts = Split(base);
    Check(baseParts.Scheme.has_value());
    const TParts model = Resolve(baseParts, Split(reference));
    // A target without an authority goes nowhere a client follows; there
    // uriparser keeps a rootless path rootless ("g:x/../y" is "g:y", where
    // the text of 5.2.4 makes it "g:/y") and writes a path that opens with
    // "//" as "/.//" (5.3 would write one that reads as an authority), and
    // both must merely agree that no host is named.
    if (model.Authority)
      Check(*resolved == Recompose(model));
    else
      Check(!Split(*resolved).Authority);
  }
  // The client's own answer is stable: resolving it again against itself
  // (an empty reference) gives it back.
  Check(vxHttpRoute::ResolveReference(*resolved, "") == resolved || resolved->find('#') != std::string::npos);
  return 0;
}
