/*
 * Fills, copies and reads the fixed-size argument arrays of a message request and passes the
 * finished request to the global message manager for its text. A request is prepared first, which
 * sets its id and zeroes its arguments; the setters then fill single slots, and GetMessageText
 * comes last. Setters and getters check the pointer and the indexes themselves, so a bad slot or
 * kind leaves the request unchanged or reads as null or 0.
 */
#include "data/messages/message_request.h"

#include <cstring>

#include "data/messages/message_manager.h"
#include "foundation/sjis_string.h"

namespace {

// The unsigned comparison rejects negative slots as well: -1 becomes the largest unsigned value
// and fails the single test.
bool ValidSlot(int slot) { return static_cast<unsigned>(slot) < static_cast<unsigned>(kMessageArgSlots); }
bool ValidKind(int kind) { return static_cast<unsigned>(kind) < static_cast<unsigned>(kMessageObjectKinds); }

}  // namespace

// The result is the first index into MessageRequest::object, so type code 13 selects row 4. The -1
// for other codes fails ValidKind, which makes it harmless to pass on to the object accessors.
int MessageObjectKindOfTypeCode(int type_code) {
  switch (type_code) {
    case 2:
      return 0;  // person
    case 6:
      return 1;  // force
    case 10:
      return 2;  // district
    case 3:
      return 3;  // city
    case 13:
      return 4;  // army
    case 14:
      return 5;  // troop unit
    case 18:
      return 6;  // secret plan
    case 24:
      return 7;  // technology
    case 12:
      return 8;  // item
    default:
      return -1;
  }
}

// Leaves the id alone, so the same message can be filled again with new arguments.
void ResetMessageArgs(MessageRequest* request) {
  if (!request) return;
  std::memset(request->object, 0, sizeof(request->object));
  std::memset(request->string, 0, sizeof(request->string));
  std::memset(request->number, 0, sizeof(request->number));
}

void PrepareMessageRequest(MessageRequest* request, int32_t id) {
  if (!request) return;
  request->id = id;
  ResetMessageArgs(request);
}

void ClearMessageRequest(MessageRequest* request) { PrepareMessageRequest(request, -1); }

void SetMessageStringArg(MessageRequest* request, int slot, const char* text) {
  if (!request || !ValidSlot(slot)) return;
  // The whole slot is zeroed before the copy, so a shorter text leaves no bytes of the previous
  // one and a null text reads as "". The copy limit of 63 keeps the last byte for the NUL.
  std::memset(request->string[slot], 0, kMessageStringSize);
  if (text) CopySjisStringN(text, request->string[slot], kMessageStringSize - 1);
}

void SetMessageNumberArg(MessageRequest* request, int32_t value) {
  if (request) request->number[0] = value;
}

void SetMessageNumberArgAt(MessageRequest* request, int slot, int32_t value) {
  if (request && ValidSlot(slot)) request->number[slot] = value;
}

void CopyMessageRequest(const MessageRequest* source, MessageRequest* destination) {
  // Copying a request onto itself must stop here, because the loop below zeroes each destination
  // string before it reads the source string.
  if (!source || !destination || source == destination) return;
  destination->id = source->id;
  std::memcpy(destination->object, source->object, sizeof(source->object));
  for (int i = 0; i < kMessageArgSlots; ++i) {
    std::memset(destination->string[i], 0, kMessageStringSize);
    CopySjisStringN(source->string[i], destination->string[i], kMessageStringSize - 1);
  }
  std::memcpy(destination->number, source->number, sizeof(source->number));
}

CObject* GetMessageObjectArg(const MessageRequest* request, int kind, int slot) {
  return request && ValidKind(kind) && ValidSlot(slot) ? request->object[kind][slot] : nullptr;
}

void SetMessageObjectArg(MessageRequest* request, int kind, int slot, CObject* object) {
  if (request && ValidKind(kind) && ValidSlot(slot)) request->object[kind][slot] = object;
}

// The pointer leads into the request itself, so a later change to that slot changes the text the
// caller sees.
const char* GetMessageStringArg(const MessageRequest* request, int slot) {
  return request && ValidSlot(slot) ? request->string[slot] : nullptr;
}

int32_t GetMessageNumberArg(const MessageRequest* request, int slot) {
  return request && ValidSlot(slot) ? request->number[slot] : 0;
}

const char* GetMessageText(const MessageRequest* request) {
  COrvexMessageManager* m = GetMessageManager();
  return m ? m->GetRequestText(request) : "";
}

const char* GetMessageTextOfId(int32_t id) {
  // The request outlives the call and is separate for each thread. Preparing it again on each call
  // clears whatever an earlier id left behind.
  thread_local MessageRequest request;
  PrepareMessageRequest(&request, id);
  return GetMessageText(&request);
}
