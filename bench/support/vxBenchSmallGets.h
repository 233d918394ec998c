// The small GETs that bench_transfers and vx_transfer_calls measure: one
// call of TvxNet, of TvxIndy, or of libcurl with a fresh handle, each
// wanting 100 bytes with status 200.
#pragma once

#include <curl/curl.h>

#include <string>

#include "configstore/vxIndy.h"
#include "configstore/vxNetTransfers.h"
#include "platform/base/vxCodePage.h"

namespace vxBench {

inline size_t DiscardBody(char*, size_t Size, size_t Count, void*) { return Size * Count; }

// libcurl following redirects when Follow; with SameRequest also sending
// what TvxNet sends beside the request line (its User-Agent and Pragma).
inline bool CurlGet(const std::string& Url, bool Follow, bool SameRequest = false) {
  CURL* easy = curl_easy_init();
  curl_easy_setopt(easy, CURLOPT_URL, Url.c_str());
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &DiscardBody);
  curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, Follow ? 1L : 0L);
  curl_slist* fields = nullptr;
  if (SameRequest) {
    curl_easy_setopt(easy, CURLOPT_USERAGENT, "VARLO 5.2");
    fields = curl_slist_append(fields, "Pragma: no-cache");
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, fields);
  }
  const bool done = curl_easy_perform(easy) == CURLE_OK;
  long code = 0;
  curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &code);
  curl_easy_cleanup(easy);
  curl_slist_free_all(fields);
  return done && code == 200;
}

inline bool NetGet(const std::string& Url) {
  int32_t code = 0;
  return TvxNet::HTTPGet(Utf8ToWide(Url), code).size() == 100 && code == 200;
}

inline bool IndyGet(const std::string& Url) {
  int32_t code = 0;
  return TvxIndy::HTTPGet(Utf8ToWide(Url), code).size() == 100 && code == 200;
}

}  // namespace vxBench
