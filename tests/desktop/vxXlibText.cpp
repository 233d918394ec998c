// Xlib's reading of compound text; Xlib's headers stay in this file.
#include "desktop/vxXlibText.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <string>

namespace vxTest {

// Holds the Xlib connection and the COMPOUND_TEXT atom, so that Xlib's types stay out of the
// header.
struct TXlibText::TDisplay {
  Display* Handle = nullptr;
  Atom CompoundText = 0;
};

TXlibText::TXlibText(const std::string& Display) : FDisplay(std::make_unique<TDisplay>()) {
  // FLocale is declared before FDisplay, so C.UTF-8 is already set when this check runs. On either
  // failure Handle stays null and FFailure is non-empty, and Read then returns nullopt without
  // touching Xlib.
  if (!FLocale.Active() || !XSupportsLocale()) {
    FFailure = "Xlib has no UTF-8 locale";
    return;
  }
  FDisplay->Handle = XOpenDisplay(Display.c_str());
  if (FDisplay->Handle == nullptr) {
    FFailure = "Xlib cannot open " + Display;
    return;
  }
  FDisplay->CompoundText = XInternAtom(FDisplay->Handle, "COMPOUND_TEXT", False);
}

TXlibText::~TXlibText() {
  if (FDisplay->Handle != nullptr) XCloseDisplay(FDisplay->Handle);
}

std::optional<std::string> TXlibText::Read(std::string_view Bytes) {
  if (!FFailure.empty()) return std::nullopt;
  // XTextProperty takes a non-const pointer, so the view is copied into a string it can point
  // into.
  std::string bytes(Bytes);
  // Format 8 marks the value as bytes, and the COMPOUND_TEXT atom makes Xlib decode it as compound
  // text.
  XTextProperty property{reinterpret_cast<unsigned char*>(bytes.data()), FDisplay->CompoundText, 8,
                         static_cast<unsigned long>(bytes.size())};
  char** list = nullptr;
  int count = 0;
  const int unconverted = XmbTextPropertyToTextList(FDisplay->Handle, &property, &list, &count);
  std::string text;
  // Xlib may split the text into several strings; they are joined in order.
  for (int i = 0; i < count; ++i) text += list[i];
  if (list != nullptr) XFreeStringList(list);
  // A negative result is an Xlib error. A positive one counts the characters Xlib could not
  // convert, and it counts as failure only when nothing came out at all.
  if (unconverted < 0 || (unconverted > 0 && text.empty())) return std::nullopt;
  return text;
}

}  // namespace vxTest
