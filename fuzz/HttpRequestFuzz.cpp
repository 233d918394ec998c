// Fuzzes the HTTP server's request reader: any bytes, fed whole, byte by
// byte and in pieces of sizes the input chooses, give the same requests and
// the same failure each way, and no request passes the limits (which the
// input chooses too, small enough that they are met). A request that is
// served has a target of one of the four forms, without a fragment, with
// the path, query and host it names (a Host field agreeing with that host).
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/base/vxRuntime.h"
#include "platform/http/vxHttpRequestReader.h"

namespace {


struct TOutcome {
  std::vector<std::string> Requests;  // each flattened
  int FailureStatus = 0;
  bool operator==(const TOutcome&) const = default;
};

std::string Flatten(const THttpServerRequest& r) {
  std::string text = r.Method + '\n' + r.Target + '\n' + r.Path + '\n' + r.Query + '\n' + r.Host + '\n' +
                     static_cast<char>('0' + r.VersionMajor) + static_cast<char>('0' + r.VersionMinor) + '\n';
  for (const THttpHeaderField& f : r.Headers) text += f.Name + ':' + f.Value + '\n';
  return text + r.Body;
}

// Whether a served request's parts are those its target names.
bool TargetSound(const THttpServerRequest& r) {
  if (r.Target.find('#') != std::string::npos) return false;
  const std::string pathAndQuery = r.Path + (r.Target.find('?') == std::string::npos ? "" : "?" + r.Query);
  const THttpHeaderField* hostField = vxHttpFields::Find(r.Headers, "Host");
  if (r.Method == "CONNECT")
    return r.Target == r.Host && r.Path.empty() && r.Query.empty() &&
           (hostField == nullptr || hostField->Value == r.Host);
  if (r.Target.starts_with('/'))
    return pathAndQuery == r.Target && (hostField != nullptr ? r.Host == hostField->Value : r.Host.empty());
  if (r.Target == "*") return r.Method == "OPTIONS" && r.Path == "*" && r.Query.empty();
  // An absolute form: "http://" or "https://", the host, the path and query.
  const size_t scheme = r.Target.find("://");
  if (scheme == std::string::npos || r.Host.empty() || (hostField != nullptr && hostField->Value != r.Host))
    return false;
  const std::string_view name = std::string_view(r.Target).substr(0, scheme);
  const std::string_view rest = std::string_view(r.Target).substr(scheme + 3);
  if ((!vxRuntime::SameTextAscii(name, "http") && !vxRuntime::SameTextAscii(name, "https")) ||
      !rest.starts_with(r.Host) || r.Host.find_first_of("/?@") != std::string::npos)
    return false;
  const std::string_view after = rest.substr(r.Host.size());
  return after.starts_with('/') ? after == pathAndQuery : pathAndQuery == "/" + std::string(after);
}

void Drain(THttpRequestReader& reader, const THttpRequestReader::TLimits& limits, TOutcome& outcome) {
  while (reader.Complete()) {
    const THttpServerRequest request = reader.TakeRequest();
    if (request.Method.empty() || (limits.MaxHeaderLines > 0 && request.Headers.size() > limits.MaxHeaderLines) ||
        request.Body.size() > limits.MaxBodyBytes || !TargetSound(request))
      __builtin_trap();
    outcome.Requests.push_back(Flatten(request));
    reader.Feed({});
  }
}

TOutcome Read(const std::string& bytes, const THttpRequestReader::TLimits& limits, const std::vector<size_t>& pieces) {
  THttpRequestReader reader(limits);
  TOutcome outcome;
  size_t at = 0;
  for (size_t piece : pieces) {
    if (at >= bytes.size()) break;
    reader.Feed(std::string_view(bytes).substr(at, piece));
    at += piece;
    Drain(reader, limits, outcome);
  }
  if (at < bytes.size()) {
    reader.Feed(std::string_view(bytes).substr(at));
    Drain(reader, limits, outcome);
  }
  reader.FeedEnd();
  if (reader.Failed()) {
    outcome.FailureStatus = reader.FailureStatus();
    if (reader.FailureText().empty()) __builtin_trap();
  }
  return outcome;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  if (Size < 2) return 0;
  // The first byte chooses the sizes of the pieces, the second the limits.
  const uint8_t seed = Data[0];
  const THttpRequestReader::TLimits limits{static_cast<size_t>(32 + (Data[1] & 0x3F) * 32), Data[1] & 0x40 ? 16u : 0u,
                                           Data[1] & 0x80 ? 4096u : 16u};
  const std::string bytes(reinterpret_cast<const char*>(Data) + 2, Size - 2);
  std::vector<size_t> pieces;
  for (size_t i = 0, left = bytes.size(); left > 0; ++i) {
    const size_t piece = 1 + ((seed >> (i % 8)) & 7) * (1 + i % 5);
    pieces.push_back(piece);
    left -= std::min(left, piece);
  }
  const TOutcome whole = Read(bytes, limits, {bytes.size()});
  if (!(Read(bytes, limits, pieces) == whole)) __builtin_trap();
  if (!(Read(bytes, limits, std::vector<size_t>(bytes.size(), 1)) == whole)) __builtin_trap();
  return 0;
}
