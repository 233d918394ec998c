// Small transfers of bench_transfers' kinds made N times in a row, for
// counting their instructions (callgrind; the calls run inside RunCalls,
// after a first call that loads what a process loads once):
//   vx_transfer_calls serve                  our server on a free port of
//                                            127.0.0.1 ("/small": 100 bytes,
//                                            "/hop/N": a redirect to
//                                            "/hop/N-1", "/hop/0": 100
//                                            bytes); prints the port, serves
//                                            until its input ends;
//   vx_transfer_calls net|indy|curl|curl-follow URL N
//                                            N GETs of URL by TvxNet, TvxIndy
//                                            or libcurl with a fresh handle
//                                            each (following redirects).
// For example:
//   valgrind --tool=callgrind --collect-atstart=no --toggle-collect='*RunCalls*'
//       vx_transfer_calls net http://localhost:PORT/small 50
#include <curl/curl.h>
#include <stdlib.h>

#include <filesystem>
#include <iostream>
#include <string>

#include "configstore/vxClassFactory.h"
#include "configstore/vxIndy.h"
#include "configstore/vxNetTransfers.h"
#include "platform/base/vxCodePage.h"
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

size_t DiscardBody(char*, size_t Size, size_t Count, void*) { return Size * Count; }

bool CallOnce(const std::string& Kind, const std::string& Url) {
  int32_t code = 0;
  if (Kind == "net") return TvxNet::HTTPGet(Utf8ToWide(Url), code).size() == 100 && code == 200;
  if (Kind == "indy") return TvxIndy::HTTPGet(Utf8ToWide(Url), code).size() == 100 && code == 200;
  CURL* easy = curl_easy_init();
  curl_easy_setopt(easy, CURLOPT_URL, Url.c_str());
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &DiscardBody);
  curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, Kind == "curl-follow" ? 1L : 0L);
  const bool done = curl_easy_perform(easy) == CURLE_OK;
  long status = 0;
  curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
  curl_easy_cleanup(easy);
  return done && status == 200;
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
    std::cerr << "usage: vx_transfer_calls serve | net|indy|curl|curl-follow URL N\n";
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
