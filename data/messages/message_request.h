// A message request: the message id and the arguments its byte code reads
// (game records by kind and slot, numbers, strings), and the operations
// that fill it. GetMessageText runs it on the global message manager.
//
//   MessageRequest request;
//   PrepareMessageRequest(&request, 5025);
//   BindMessageObjectArg(&request, 0, officer);
//   const char* text = GetMessageText(&request);  // valid until the next request
#pragma once

#include <cstdint>

#include "data/messages/message_codes.h"

class CObject;

inline constexpr int kMessageArgSlots = msgcode::kSlotCount;
inline constexpr int kMessageObjectKinds = msgcode::kObjectKindCount;
inline constexpr int kMessageStringSize = 64;

struct MessageRequest {
  int32_t id;
  // Kind order: person, force, district, city, army, troop unit, secret
  // plan, technology, item.
  CObject* object[kMessageObjectKinds][kMessageArgSlots];
  char string[kMessageArgSlots][kMessageStringSize];
  int32_t number[kMessageArgSlots];
};

// The kind of a record wrapper's type code (2 person, 6 force, 10 district,
// 3 city, 13 army, 14 troop unit, 18 secret plan, 24 technology, 12 item),
// else -1.
int MessageObjectKindOfTypeCode(int type_code);

void PrepareMessageRequest(MessageRequest* request, int32_t id);
void ClearMessageRequest(MessageRequest* request);
void ResetMessageArgs(MessageRequest* request);
// Stores the record in `slot` of the kind its type code names; other type
// codes, a null record or a slot outside 0..8 change nothing.
void BindMessageObjectArg(MessageRequest* request, int slot, CObject* object);
// Slot 0..8: the text, cut at a character boundary to 63 bytes (null: "").
void SetMessageStringArg(MessageRequest* request, int slot, const char* text);
// number[0] := value.
void SetMessageNumberArg(MessageRequest* request, int32_t value);
// Copies everything; strings with CopySjisStringN (64).
void CopyMessageRequest(const MessageRequest* source, MessageRequest* destination);

// Per-kind accessors: null / 0 outside slots 0..8; setters ignore them.
CObject* GetMessageObjectArg(const MessageRequest* request, int kind, int slot);
void SetMessageObjectArg(MessageRequest* request, int kind, int slot, CObject* object);
const char* GetMessageStringArg(const MessageRequest* request, int slot);
int32_t GetMessageNumberArg(const MessageRequest* request, int slot);
void SetMessageNumberArgAt(MessageRequest* request, int slot, int32_t value);

// The text of the prepared message through the global manager; "" without
// one or for id -1.
const char* GetMessageText(const MessageRequest* request);
// The text of message `id` without arguments, through a request of the
// calling thread's own (the officer biographies' source); valid until the
// thread's next call.
const char* GetMessageTextOfId(int32_t id);
