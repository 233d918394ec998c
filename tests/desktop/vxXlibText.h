// Compound text as X programs read it: Xlib's own conversion to UTF-8
// (XmbTextPropertyToTextList in a UTF-8 locale), the oracle of the
// decoder's readings.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "support/vxCLocaleGuard.h"

namespace vxTest {

class TXlibText {
 public:
  // Opens Display and sets the process's locale to C.UTF-8 while it lives.
  explicit TXlibText(const std::string& Display);
  ~TXlibText();
  TXlibText(const TXlibText&) = delete;
  TXlibText& operator=(const TXlibText&) = delete;

  // Empty when Xlib can read; else why not.
  const std::string& Failure() const { return FFailure; }
  // The UTF-8 text Xlib reads of the compound text Bytes; nullopt when it
  // converts none of it (a cell it has no character for).
  std::optional<std::string> Read(std::string_view Bytes);

 private:
  TCLocaleGuard FLocale{"C.UTF-8"};
  struct TDisplay;
  std::unique_ptr<TDisplay> FDisplay;
  std::string FFailure;
};

}  // namespace vxTest
