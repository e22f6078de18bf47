/*
 * Fills and wipes the fixed-size login id and password fields of the user record.
 */
#include "online/client/online_user_record.h"

#include <cstring>

#include "foundation/sjis_string.h"

namespace online {
namespace {
void CopyBounded(char* destination, std::size_t size, const char* text) {
  // Zeroing the whole field leaves no tail of a longer earlier value and turns null text into an
  // empty string.
  std::memset(destination, 0, size);
  if (text == nullptr) return;
  // For the 17-byte id field the limit is 16 text bytes.
  CopySjisStringBounded(text, destination, text + std::strlen(text), static_cast<int>(size - 1));
  destination[size - 1] = '\0';
}
}  // namespace

void SetLoginId(OnlineUserRecord* record, const char* id) { CopyBounded(record->login_id, kLoginIdSize, id); }

void SetLoginPassword(OnlineUserRecord* record, const char* password) {
  CopyBounded(record->password, kPasswordSize, password);
}

void ClearLoginIdAndPassword(OnlineUserRecord* record) {
  std::memset(record->login_id, 0, kLoginIdSize);
  std::memset(record->password, 0, kPasswordSize);
}

}  // namespace online
