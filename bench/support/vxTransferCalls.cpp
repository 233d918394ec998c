// Small transfers of bench_transfers' kinds made N times in a row, for
// counting their instructions (callgrind; the calls run inside RunCalls,
// after a first call that loads what a process loads once):
//   vx_transfer_calls serve                  our server on a free port of
//                                            127.0.0.1 ("/small": 100 bytes,
//                                            "/hop/N": a redirect to
//                                            "/hop/N-1", "/hop/0": 100
//                                            bytes); prints the port, serves
//                                            until its input ends;
//   vx_transfer_calls KIND URL N             N GETs of URL by TvxNet ("net"),
//                                            TvxIndy ("indy") or libcurl with
//                                            a fresh handle each ("curl";
//                                            "curl-follow" following
//                                            redirects; "curl-same" and
//                                            "curl-same-follow" also sending
//                                            TvxNet's User-Agent and Pragma).
// For example:
//   valgrind --tool=callgrind --collect-atstart=no --toggle-collect='*RunCalls*'
//       vx_transfer_calls net http://localhost:PORT/small 50
#include <curl/curl.h>
#include <stdlib.h>

#include <filesystem>
#include <iostream>
#include <string>

#include "bench/support/vxBenchSmallGets.h"
#include "configstore/vxClassFactory.h"
#include "platform/http/vxHttpServer.h"

namespace {

int Serve() {
  THttpServerOptions options;
  options.Bindings = {{"127.0.0.1", Id_IPv4, 0}};
  THttpServer server(options);
  server.SetHandler([](const THttpServerRequest& request, THttpServerResponse& response) {
    if (request.Path.starts_with("/hop/") && request.Path != "/hop/0") {
      response.StatusCode = 302;
      response.Headers = {{"Location", "/hop/" + std::to_string(std::stoi(request.Path.substr(5)) - 1)}};
    } else {
      response.Body = std::string(100, 's');
    }
  });
  server.Start();
  std::cout << server.BoundBindings().at(0).Port << std::endl;
  std::string line;
  while (std::getline(std::cin, line)) {
  }
  return 0;
}

bool CallOnce(const std::string& Kind, const std::string& Url) {
  if (Kind == "net") return vxBench::NetGet(Url);
  if (Kind == "indy") return vxBench::IndyGet(Url);
  return vxBench::CurlGet(Url, Kind.ends_with("-follow"), Kind.starts_with("curl-same"));
}

// Kept out of line: callgrind counts from its entry to its return.
[[gnu::noinline]] int RunCalls(const std::string& Kind, const std::string& Url, int Count) {
  int failed = 0;
  for (int i = 0; i < Count; ++i) failed += CallOnce(Kind, Url) ? 0 : 1;
  return failed;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::string(argv[1]) == "serve") return Serve();
  if (argc != 4) {
    std::cerr << "usage: vx_transfer_calls serve | net|indy|curl|curl-follow|curl-same|curl-same-follow URL N\n";
    return 2;
  }
  curl_global_init(CURL_GLOBAL_DEFAULT);
  // The factory's registry in a folder of this run's own.
  char folder[] = "/tmp/vx-transfer-calls-XXXXXX";
  if (::mkdtemp(folder) == nullptr) return 1;
  ::setenv("VARLO_REGISTRY", folder, 1);
  vxGlobalClassFactory::Initialize();
  const std::string kind = argv[1], url = argv[2];
  int failed = 1;
  if (CallOnce(kind, url))
    failed = RunCalls(kind, url, std::stoi(argv[3]));
  else
    std::cerr << "the first call failed\n";
  if (failed != 0) std::cerr << failed << " calls failed\n";
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
  return failed == 0 ? 0 : 1;
}
