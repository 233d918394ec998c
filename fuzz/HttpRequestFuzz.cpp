// Fuzzes the HTTP server's request reader: any bytes, fed whole, byte by
// byte and in pieces of sizes the input chooses, give the same requests and
// the same failure each way, and no request passes the limits (which the
// input chooses too, small enough that they are met).
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/http/vxHttpRequestReader.h"

namespace {


struct TOutcome {
  std::vector<std::string> Requests;  // each flattened
  int FailureStatus = 0;
  bool operator==(const TOutcome&) const = default;
};

std::string Flatten(const THttpServerRequest& r) {
  std::string text = r.Method + '\n' + r.Target + '\n' + r.Path + '\n' + r.Query + '\n' +
                     static_cast<char>('0' + r.VersionMajor) + static_cast<char>('0' + r.VersionMinor) + '\n';
  for (const THttpHeaderField& f : r.Headers) text += f.Name + ':' + f.Value + '\n';
  return text + r.Body;
}

void Drain(THttpRequestReader& reader, const THttpRequestReader::TLimits& limits, TOutcome& outcome) {
  while (reader.Complete()) {
    const THttpServerRequest request = reader.TakeRequest();
    const std::string pathAndQuery =
        request.Path + (request.Target.find('?') == std::string::npos ? "" : "?" + request.Query);
    // An absolute-form target ends in its path and query, or has none.
    const bool targetMatches = request.Target.starts_with('/') ? pathAndQuery == request.Target
                                                               : request.Target.ends_with(pathAndQuery) ||
                                                                     pathAndQuery.starts_with("/?") ||
                                                                     pathAndQuery == "/";
    if (request.Method.empty() || (limits.MaxHeaderLines > 0 && request.Headers.size() > limits.MaxHeaderLines) ||
        request.Body.size() > limits.MaxBodyBytes || !targetMatches)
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
