// The HTTP transfers of TvxIndy (the factory's client) and TvxNet (the plain
// transfers) moving 100 MiB each way, beside curl the command moving the
// same bytes to and from the same server:
//   IndyDownload100MiB, NetDownload100MiB   GET of a file our server sends
//                                            (TvxIndy into a file stream,
//                                            TvxNet into memory, also beside
//                                            curl writing into memory and a
//                                            plain loop filling a string);
//   IndyDownloadToMemory100MiB, ...300MiB   TvxIndy into a memory stream,
//                                            beside a file stream writing a
//                                            real file (300 MiB: beyond the
//                                            room an announced length makes
//                                            at once), and into its text;
//   IndyUpload100MiB, NetUpload100MiB       PUT of a file to Python's
//                                            http.server (TvxIndy from a file
//                                            stream, TvxNet's chunked upload).
//   DownloadToText129MiB, ...Chunked300MiB  a body just above the room an
//                                            announced length makes at
//                                            once, and one of unknown length
//                                            (chunked, from Python's
//                                            http.server), into the text
//                                            TvxIndy and TvxNet give back,
//                                            beside a memory stream;
//   SmallGetByAddress, SmallGetByName       GETs of 100 bytes, each a call
//                                            with a new connection (TvxNet,
//                                            TvxIndy), beside libcurl with a
//                                            fresh handle for each;
//   RedirectChain5                          a GET answered by 5 redirects
//                                            before its 100 bytes, TvxNet
//                                            beside libcurl following them;
//                                            the libcurl peers also as
//                                            "curl_same", sending TvxNet's
//                                            User-Agent and Pragma.
// The counter "peak_MiB" is how far the process's peak resident memory rose
// during the run; the streamed forms are run at 10 MiB too
// ("...10MiB:ours"), whose peak should match the 100 MiB one.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>

#include "configstore/vxClassFactory.h"
#include "configstore/vxIndy.h"
#include "configstore/vxNetTransfers.h"
#include "platform/base/vxCodePage.h"
#include "platform/files/vxStream.h"
#include "platform/http/vxHttpServer.h"
#include "bench/support/vxBenchSmallGets.h"
#include "tests/support/vxHttpTestPeer.h"
#include "tests/support/vxPeakMemory.h"
#include "tests/support/vxRunProgram.h"
#include "tests/support/vxTestTempDir.h"

namespace {

constexpr uint64_t MiB = 1024 * 1024;

// Everything the benchmarks share, made once: a folder with the files, the
// process's factory, our server sending the files and Python's taking PUTs.
struct TSetting {
  TSetting() {
    ::setenv("VARLO_REGISTRY", Dir.File("registry").c_str(), 1);
    vxGlobalClassFactory::Initialize();
    for (const uint64_t size : {10 * MiB, 100 * MiB, 129 * MiB, 300 * MiB}) {
      std::ofstream out(File(size), std::ios::binary);
      std::string block(MiB, '\0');
      for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>(i * 131 + (i >> 9));
      for (uint64_t i = 0; i < size / MiB; ++i) out.write(block.data(), static_cast<std::streamsize>(block.size()));
    }
    THttpServerOptions options;
    options.Bindings = {{"127.0.0.1", Id_IPv4, 0}};
    Server = std::make_unique<THttpServer>(options);
    Server->SetHandler([this](const THttpServerRequest& request, THttpServerResponse& response) {
      // "/hop/N" sends to "/hop/N-1", "/hop/0" and "/small" answer 100 bytes.
      if (request.Path.starts_with("/hop/") && request.Path != "/hop/0") {
        response.StatusCode = 302;
        response.Headers = {{"Location", "/hop/" + std::to_string(std::stoi(request.Path.substr(5)) - 1)}};
      } else if (request.Path == "/small" || request.Path == "/hop/0") {
        response.Body = std::string(100, 's');
      } else {
        response.SetBodyFile(Dir.File(request.Path.substr(1)));
      }
    });
    Server->Start();
  }

  std::string File(uint64_t Size) const { return Dir.File(std::to_string(Size / MiB) + ".bin"); }
  std::string DownloadUrl(uint64_t Size) const {
    return "http://127.0.0.1:" + std::to_string(Server->BoundBindings().at(0).Port) + "/" +
           std::to_string(Size / MiB) + ".bin";
  }
  std::string UploadUrl() const { return Peer.Url("/echo"); }
  std::string ServerUrl(const std::string& Host, const std::string& Path) const {
    return "http://" + Host + ":" + std::to_string(Server->BoundBindings().at(0).Port) + Path;
  }

  TTestTempDir Dir{"vxbench-transfers"};
  std::unique_ptr<THttpServer> Server;
  vxTest::THttpTestPeer Peer;
};

TSetting& Setting() {
  static TSetting setting;
  return setting;
}

// Runs Transfer once per iteration; reports the bytes and the peak's rise.
template <class F>
void Measure(benchmark::State& state, uint64_t Size, F&& Transfer) {
  Setting();
  vxTest::ResetPeakResident();
  const long before = vxTest::PeakResidentKiB();
  for (auto _ : state)
    if (!Transfer()) return state.SkipWithError("the transfer was not whole");
  state.counters["peak_MiB"] = static_cast<double>(vxTest::PeakResidentKiB() - before) * 1024 / MiB;
  state.SetBytesProcessed(static_cast<int64_t>(static_cast<uint64_t>(state.iterations()) * Size));
}

bool Curl(const std::vector<std::string>& Arguments) {
  std::vector<std::string> command = {"/usr/bin/curl", "-sSf", "-o", "/dev/null"};
  command.insert(command.end(), Arguments.begin(), Arguments.end());
  return vxTest::RunProgram(command).ExitStatus == 0;
}

void IndyDownload(benchmark::State& state, uint64_t Size) {
  Measure(state, Size, [&] {
    TFileStream sink(u"/dev/null", fmOpenWrite);
    int32_t code = 0;
    std::string header;
    return TvxIndy::HTTPGet(Utf8ToWide(Setting().DownloadUrl(Size)), sink, code, header, vxHHT_Raw) && code == 200;
  });
}
void IndyUpload(benchmark::State& state, uint64_t Size) {
  Measure(state, Size, [&] {
    TFileStream source(Utf8ToWide(Setting().File(Size)), fmOpenRead);
    int32_t code = 0;
    return TvxIndy::HTTPPut(Utf8ToWide(Setting().UploadUrl()), source, u"application/octet-stream", code)
               .find("\"body_length\": " + std::to_string(Size)) != std::string::npos;
  });
}
void NetUpload(benchmark::State& state, uint64_t Size) {
  Measure(state, Size, [&] {
    int32_t code = 0;
    return TvxNet::HTTPPutFile(Utf8ToWide(Setting().UploadUrl()), Utf8ToWide(Setting().File(Size)), code, nullptr,
                               false) &&
           code == 200;
  });
}

// The same into a memory stream, beside a file stream writing a real file
// (the page cache takes the bytes).
void IndyDownloadToMemory(benchmark::State& state, uint64_t Size) {
  Measure(state, Size, [&] {
    TMemoryStream sink;
    int32_t code = 0;
    std::string header;
    return TvxIndy::HTTPGet(Utf8ToWide(Setting().DownloadUrl(Size)), sink, code, header, vxHHT_Raw) && code == 200 &&
           static_cast<uint64_t>(sink.Size()) == Size;
  });
}
void IndyDownloadToFile(benchmark::State& state, uint64_t Size) {
  const std::string target = Setting().Dir.File("download.bin");
  Measure(state, Size, [&] {
    bool done = false;
    {
      TFileStream sink(Utf8ToWide(target), fmCreate);
      int32_t code = 0;
      std::string header;
      done = TvxIndy::HTTPGet(Utf8ToWide(Setting().DownloadUrl(Size)), sink, code, header, vxHHT_Raw) &&
             code == 200 && static_cast<uint64_t>(sink.Size()) == Size;
    }
    ::unlink(target.c_str());
    return done;
  });
}
// The same into the text TvxIndy gives back.
void IndyDownloadToText(benchmark::State& state, uint64_t Size) {
  Measure(state, Size, [&] {
    int32_t code = 0;
    return TvxIndy::HTTPGet(Utf8ToWide(Setting().DownloadUrl(Size)), code).size() == Size && code == 200;
  });
}
void BM_IndyDownload100(benchmark::State& state) { IndyDownload(state, 100 * MiB); }
void BM_IndyDownloadToMemory300(benchmark::State& state) { IndyDownloadToMemory(state, 300 * MiB); }
void BM_IndyDownloadToFile300(benchmark::State& state) { IndyDownloadToFile(state, 300 * MiB); }
void BM_IndyDownloadToText300(benchmark::State& state) { IndyDownloadToText(state, 300 * MiB); }
void BM_IndyDownloadToMemory100(benchmark::State& state) { IndyDownloadToMemory(state, 100 * MiB); }
void BM_IndyDownloadToFile100(benchmark::State& state) { IndyDownloadToFile(state, 100 * MiB); }
void BM_IndyDownload10(benchmark::State& state) { IndyDownload(state, 10 * MiB); }
void BM_NetDownload100(benchmark::State& state) {
  Measure(state, 100 * MiB, [] {
    int32_t code = 0;
    return TvxNet::HTTPGet(Utf8ToWide(Setting().DownloadUrl(100 * MiB)), code).size() == 100 * MiB;
  });
}
void BM_CurlDownload100(benchmark::State& state) {
  Measure(state, 100 * MiB, [] { return Curl({Setting().DownloadUrl(100 * MiB)}); });
}
// The plain loop under the in-memory form: 100 MiB of received pieces
// appended to one string reserved for them (fresh memory is what costs).
void BM_StringFill100(benchmark::State& state) {
  Measure(state, 100 * MiB, [] {
    const std::string piece(16 * 1024, 'x');
    std::string body;
    body.reserve(100 * MiB);
    while (body.size() < 100 * MiB) body.append(piece);
    benchmark::DoNotOptimize(body.data());
    return body.size() == 100 * MiB;
  });
}
// The body kept in memory as TvxNet keeps it: curl writing into a file of
// the memory file system, which needs as many fresh pages.
void BM_CurlDownloadToMemory100(benchmark::State& state) {
  const std::string target = "/dev/shm/vxbench-transfers-" + std::to_string(::getpid());
  Measure(state, 100 * MiB, [&] {
    const bool done = vxTest::RunProgram({"/usr/bin/curl", "-sSf", "-o", target, Setting().DownloadUrl(100 * MiB)})
                          .ExitStatus == 0;
    ::unlink(target.c_str());
    return done;
  });
}
// Text bodies: 129 MiB with its length (TvxIndy, TvxNet, and a memory
// stream beside them), 300 MiB chunked.
void BM_IndyDownloadToText129(benchmark::State& state) { IndyDownloadToText(state, 129 * MiB); }
void BM_NetDownloadToText129(benchmark::State& state) {
  Measure(state, 129 * MiB, [] {
    int32_t code = 0;
    return TvxNet::HTTPGet(Utf8ToWide(Setting().DownloadUrl(129 * MiB)), code).size() == 129 * MiB;
  });
}
void BM_IndyDownloadToMemory129(benchmark::State& state) { IndyDownloadToMemory(state, 129 * MiB); }
std::string ChunkedUrl() { return Setting().Peer.Url("/large/200/" + std::to_string(300 * MiB) + "?chunked"); }
void BM_IndyDownloadChunkedToText300(benchmark::State& state) {
  Measure(state, 300 * MiB, [] {
    int32_t code = 0;
    return TvxIndy::HTTPGet(Utf8ToWide(ChunkedUrl()), code).size() == 300 * MiB;
  });
}
void BM_NetDownloadChunkedToText300(benchmark::State& state) {
  Measure(state, 300 * MiB, [] {
    int32_t code = 0;
    return TvxNet::HTTPGet(Utf8ToWide(ChunkedUrl()), code).size() == 300 * MiB;
  });
}
void BM_IndyDownloadChunkedToMemory300(benchmark::State& state) {
  Measure(state, 300 * MiB, [] {
    TMemoryStream sink;
    int32_t code = 0;
    std::string header;
    return TvxIndy::HTTPGet(Utf8ToWide(ChunkedUrl()), sink, code, header, vxHHT_Raw) &&
           static_cast<uint64_t>(sink.Size()) == 300 * MiB;
  });
}

// Small transfers, a new connection each: by address, by name (localhost,
// from the hosts file), and through 5 redirects.
using vxBench::CurlGet;
using vxBench::IndyGet;
using vxBench::NetGet;
void BM_NetSmallByAddress(benchmark::State& state) {
  Measure(state, 100, [] { return NetGet(Setting().ServerUrl("127.0.0.1", "/small")); });
}
void BM_IndySmallByAddress(benchmark::State& state) {
  Measure(state, 100, [] { return IndyGet(Setting().ServerUrl("127.0.0.1", "/small")); });
}
void BM_CurlSmallByAddress(benchmark::State& state) {
  Measure(state, 100, [] { return CurlGet(Setting().ServerUrl("127.0.0.1", "/small"), false); });
}
void BM_NetSmallByName(benchmark::State& state) {
  Measure(state, 100, [] { return NetGet(Setting().ServerUrl("localhost", "/small")); });
}
void BM_IndySmallByName(benchmark::State& state) {
  Measure(state, 100, [] { return IndyGet(Setting().ServerUrl("localhost", "/small")); });
}
void BM_CurlSmallByName(benchmark::State& state) {
  Measure(state, 100, [] { return CurlGet(Setting().ServerUrl("localhost", "/small"), false); });
}
void BM_NetRedirectChain5(benchmark::State& state) {
  Measure(state, 100, [] { return NetGet(Setting().ServerUrl("127.0.0.1", "/hop/5")); });
}
void BM_CurlRedirectChain5(benchmark::State& state) {
  Measure(state, 100, [] { return CurlGet(Setting().ServerUrl("127.0.0.1", "/hop/5"), true); });
}
void BM_CurlSameSmallByAddress(benchmark::State& state) {
  Measure(state, 100, [] { return CurlGet(Setting().ServerUrl("127.0.0.1", "/small"), false, true); });
}
void BM_CurlSameSmallByName(benchmark::State& state) {
  Measure(state, 100, [] { return CurlGet(Setting().ServerUrl("localhost", "/small"), false, true); });
}
void BM_CurlSameRedirectChain5(benchmark::State& state) {
  Measure(state, 100, [] { return CurlGet(Setting().ServerUrl("127.0.0.1", "/hop/5"), true, true); });
}

void BM_IndyUpload100(benchmark::State& state) { IndyUpload(state, 100 * MiB); }
void BM_IndyUpload10(benchmark::State& state) { IndyUpload(state, 10 * MiB); }
void BM_NetUpload100(benchmark::State& state) { NetUpload(state, 100 * MiB); }
void BM_NetUpload10(benchmark::State& state) { NetUpload(state, 10 * MiB); }
void BM_CurlUpload100(benchmark::State& state) {
  Measure(state, 100 * MiB, [] { return Curl({"-T", Setting().File(100 * MiB), Setting().UploadUrl()}); });
}

#define VX_TRANSFER_BENCHMARK(Function, Label) \
  BENCHMARK(Function)->Name(Label)->Iterations(5)->UseRealTime()->Unit(benchmark::kMillisecond)

VX_TRANSFER_BENCHMARK(BM_IndyDownload100, "IndyDownload100MiB:ours");
VX_TRANSFER_BENCHMARK(BM_CurlDownload100, "IndyDownload100MiB:curl");
VX_TRANSFER_BENCHMARK(BM_IndyDownload10, "IndyDownload10MiB:ours");
VX_TRANSFER_BENCHMARK(BM_IndyDownloadToMemory100, "IndyDownloadToMemory100MiB:ours");
VX_TRANSFER_BENCHMARK(BM_IndyDownloadToFile100, "IndyDownloadToMemory100MiB:file_stream");
VX_TRANSFER_BENCHMARK(BM_IndyDownloadToMemory300, "IndyDownloadToMemory300MiB:ours");
VX_TRANSFER_BENCHMARK(BM_IndyDownloadToFile300, "IndyDownloadToMemory300MiB:file_stream");
VX_TRANSFER_BENCHMARK(BM_IndyDownloadToText300, "IndyDownloadToMemory300MiB:ours_text");
VX_TRANSFER_BENCHMARK(BM_NetDownload100, "NetDownload100MiB:ours");
VX_TRANSFER_BENCHMARK(BM_CurlDownload100, "NetDownload100MiB:curl");
VX_TRANSFER_BENCHMARK(BM_CurlDownloadToMemory100, "NetDownload100MiB:curl_into_memory");
VX_TRANSFER_BENCHMARK(BM_StringFill100, "NetDownload100MiB:string_fill");
VX_TRANSFER_BENCHMARK(BM_IndyUpload100, "IndyUpload100MiB:ours");
VX_TRANSFER_BENCHMARK(BM_CurlUpload100, "IndyUpload100MiB:curl");
VX_TRANSFER_BENCHMARK(BM_IndyUpload10, "IndyUpload10MiB:ours");
VX_TRANSFER_BENCHMARK(BM_NetUpload100, "NetUpload100MiB:ours");
VX_TRANSFER_BENCHMARK(BM_CurlUpload100, "NetUpload100MiB:curl");
VX_TRANSFER_BENCHMARK(BM_NetUpload10, "NetUpload10MiB:ours");
VX_TRANSFER_BENCHMARK(BM_IndyDownloadToText129, "DownloadToText129MiB:indy_text");
VX_TRANSFER_BENCHMARK(BM_NetDownloadToText129, "DownloadToText129MiB:net_text");
VX_TRANSFER_BENCHMARK(BM_IndyDownloadToMemory129, "DownloadToText129MiB:memory_stream");
VX_TRANSFER_BENCHMARK(BM_IndyDownloadChunkedToText300, "DownloadChunkedToText300MiB:indy_text");
VX_TRANSFER_BENCHMARK(BM_NetDownloadChunkedToText300, "DownloadChunkedToText300MiB:net_text");
VX_TRANSFER_BENCHMARK(BM_IndyDownloadChunkedToMemory300, "DownloadChunkedToText300MiB:memory_stream");

#define VX_SMALL_BENCHMARK(Function, Label) \
  BENCHMARK(Function)->Name(Label)->Iterations(300)->UseRealTime()->Unit(benchmark::kMicrosecond)

VX_SMALL_BENCHMARK(BM_NetSmallByAddress, "SmallGetByAddress:net");
VX_SMALL_BENCHMARK(BM_IndySmallByAddress, "SmallGetByAddress:indy");
VX_SMALL_BENCHMARK(BM_CurlSmallByAddress, "SmallGetByAddress:curl");
VX_SMALL_BENCHMARK(BM_CurlSameSmallByAddress, "SmallGetByAddress:curl_same");
VX_SMALL_BENCHMARK(BM_NetSmallByName, "SmallGetByName:net");
VX_SMALL_BENCHMARK(BM_IndySmallByName, "SmallGetByName:indy");
VX_SMALL_BENCHMARK(BM_CurlSmallByName, "SmallGetByName:curl");
VX_SMALL_BENCHMARK(BM_CurlSameSmallByName, "SmallGetByName:curl_same");
VX_SMALL_BENCHMARK(BM_NetRedirectChain5, "RedirectChain5:net");
VX_SMALL_BENCHMARK(BM_CurlRedirectChain5, "RedirectChain5:curl");
VX_SMALL_BENCHMARK(BM_CurlSameRedirectChain5, "RedirectChain5:curl_same");

}  // namespace
