// TvxStrings: the test of a text by a regular expression, in a file of its
// own so that a program that matches no patterns (vxstore) does not link the
// regular-expression library.
#include "core/vxStringsCheck.h"
#include "platform/text/vxRegExpr.h"

namespace TvxStrings {

bool EqualsRegExW(const ustring& String1, const ustring& StringWithPattern, int32_t& Percent) {
  Percent = 0;
  TvxRegExpr expression(StringWithPattern);
  // Only the first match counts: when it is empty the answer is false, even
  // if a longer match follows further on.
  if (!expression.Exec(String1) || expression.MatchLen() == 0) return false;
  Percent = 100;
  return true;
}

}  // namespace TvxStrings
