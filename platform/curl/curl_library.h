// libcurl loaded on first use instead of linked: its two dozen libraries (TLS, Kerberos,
// LDAP, SSH...) and its global set-up cost a start-up several milliseconds, so the HTTP
// worker loads it in the background and the window never waits for it.
#pragma once

#include <curl/curl.h>

#include <string>

namespace eng {

// The functions of libcurl the client calls.
struct CurlApi {
  CURLcode (*global_init)(long flags);
  CURL* (*easy_init)();
  CURLcode (*easy_setopt)(CURL* handle, CURLoption option, ...);
  CURLcode (*easy_getinfo)(CURL* handle, CURLINFO info, ...);
  const char* (*easy_strerror)(CURLcode code);
  void (*easy_cleanup)(CURL* handle);
  CURLM* (*multi_init)();
  CURLMcode (*multi_add_handle)(CURLM* multi, CURL* easy);
  CURLMcode (*multi_remove_handle)(CURLM* multi, CURL* easy);
  CURLMcode (*multi_perform)(CURLM* multi, int* running);
  CURLMsg* (*multi_info_read)(CURLM* multi, int* left);
  CURLMcode (*multi_poll)(CURLM* multi, curl_waitfd extra[], unsigned count, int timeoutMs, int* numfds);
  CURLMcode (*multi_wakeup)(CURLM* multi);
  CURLMcode (*multi_cleanup)(CURLM* multi);
  curl_slist* (*slist_append)(curl_slist* list, const char* text);
  void (*slist_free_all)(curl_slist* list);
};

// libcurl, loaded and set up once per process (any thread; libcurl's set-up is thread
// safe from 7.84 on, and an older one is refused). Null with the reason when it cannot be.
const CurlApi* LoadCurl(std::string* error);

}  // namespace eng
