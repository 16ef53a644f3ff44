#include "mime/header_parser.h"

#include <cstring>
#include <new>

#include "frame/strings.h"
#include "frame/trace.h"
#include "frame/traced_io.h"

namespace zv::mime {
namespace {

constexpr std::int32_t kListCapacity = 16;
constexpr std::int32_t kListDelta = 16;

void FreeField(void* item) {
  auto* field = static_cast<HeaderField*>(item);
  if (!field) return;
  frame::TracedFree(field->Name);
  if (field->Value) frame::TracedFree(field->Value);
  frame::TracedFree(field);
}

bool EnsureList(codedfile::PtrList*& list) {
  if (list) return true;
  void* block = frame::TracedAlloc(sizeof(codedfile::PtrList));
  if (!block) return false;
  list = new (block) codedfile::PtrList{};
  codedfile::ListInit(*list, kListCapacity, kListDelta);
  list->FreeItem = FreeField;
  return true;
}

// Appends a new field holding copies of name and value; an empty value is
// stored as none.
bool AddField(codedfile::PtrList& list, const char* name, const char* value) {
  auto* field = static_cast<HeaderField*>(frame::TracedAlloc(sizeof(HeaderField)));
  if (!field) return false;
  *field = HeaderField{nullptr, nullptr, 0};
  field->Name = frame::TracedStrDup(name);
  if (value[0] != '\0') field->Value = frame::TracedStrDup(value);
  if (!field->Name || (value[0] != '\0' && !field->Value) || codedfile::ListAppend(list, field) < 0) {
    FreeField(field);
    return false;
  }
  field->ValueLength = static_cast<std::int32_t>(std::strlen(value));
  return true;
}

// A field whose value is folded wholly onto the lines after it
// ("Subject:" CR LF " Hello") waits without a value for its continuations;
// when the next line is not one, the field had no value and is dropped.
void DropFieldWithoutValue(codedfile::PtrList* list) {
  if (list && list->Count > 0 && !HeaderAt(*list, list->Count - 1)->Value)
    codedfile::ListRemoveFree(*list, list->Count - 1);
}

// The end of a block: a last field without value goes, and a list left
// without fields is no list.
void FinishBlock(codedfile::PtrList*& list) {
  DropFieldWithoutValue(list);
  if (list && list->Count == 0) DestroyHeaderList(list);
}

// Each byte 8 goes, with the character before it when there is one; the scan
// goes on where the deleted character stood.
void RemoveBackspaces(char* line) {
  std::size_t len = std::strlen(line);
  std::size_t i = 0;
  while (i < len) {
    if (line[i] != 8) {
      ++i;
    } else if (i == 0) {
      std::memmove(line, line + 1, len);
      len -= 1;
    } else {
      std::memmove(line + i - 1, line + i + 1, len - i);
      len -= 2;
      i -= 1;
    }
  }
}

bool IsNameChar(char c) {
  auto u = static_cast<unsigned char>(c);
  return u >= 0x21 && u <= 0x7E && c != ':';
}

}  // namespace

HeaderReader& InitHeaderReader(HeaderReader& reader, std::uint16_t length) {
  reader.Limit = length;
  reader.ZeroTerminated = 0;
  reader.Position = 0;
  return reader;
}

bool NextChar(const char* block, char& ch, HeaderReader& reader) {
  if (reader.ZeroTerminated) {
    // Staying on the terminator keeps every later call at the end instead of
    // running on into whatever follows the block.
    if (block[reader.Position] == '\0') return false;
  } else if (reader.Position >= reader.Limit) {
    return false;
  }
  ch = block[reader.Position++];
  return true;
}

bool ReadHeaderLine(const char* block, char* line, HeaderReader& reader, std::size_t max_length) {
  std::size_t n = 0;
  bool took = false;
  bool cr = false;
  char c = 0;
  while (NextChar(block, c, reader)) {
    took = true;
    if (c == '\r') {
      cr = true;
      break;
    }
    if (c == '\n') break;
    if (n < max_length) line[n++] = c;
  }
  line[n] = '\0';
  // A CR is a line end of its own; only a LF right after it is part of the
  // same line end. Anything else is the first character of the next line.
  if (cr) {
    HeaderReader at = reader;
    if (NextChar(block, c, reader) && c != '\n') reader = at;
  }
  RemoveBackspaces(line);
  return took;
}

void ParseHeaderBlock(const char* block, HeaderReader& reader, codedfile::PtrList*& list, int& status) {
  list = nullptr;
  status = kHeaderStatusDone;
  char line[kHeaderLineMax + 1];
  for (;;) {
    if (!ReadHeaderLine(block, line, reader, kHeaderLineMax)) {
      status = kHeaderStatusNoEnd;
      break;
    }
    int r = ParseHeaderLine(line, list);
    if (r == 1) break;
    if (r < 0) {
      status = kHeaderStatusNoMemory;
      break;
    }
  }
  FinishBlock(list);
}

int ParseHeaderLine(const char* line, codedfile::PtrList*& list) {
  if (line[0] != ' ' && line[0] != '\t') DropFieldWithoutValue(list);
  if (line[0] == '\0') return 1;

  if (line[0] == ' ' || line[0] == '\t') {
    if (!EnsureList(list)) return -1;
    if (list->Count == 0 && !AddField(*list, kDummyName, kDummyValue)) return -1;
    HeaderField* last = HeaderAt(*list, list->Count - 1);
    return AppendToHeaderValue(*last, line) ? 0 : -1;
  }

  // Both scans stop before the line's last character, which is then the
  // character reached when nothing else stopped them.
  std::size_t last = std::strlen(line) - 1;
  char name[kHeaderNameMax + 1];
  std::size_t name_len = 0;
  std::size_t i = 0;
  auto keep = [&](char c) {
    if (name_len < kHeaderNameMax) name[name_len++] = c;
  };
  for (; i < last && IsNameChar(line[i]); ++i) keep(line[i]);
  for (; i < last && (line[i] == ' ' || line[i] == '\t'); ++i) keep(line[i]);
  name[name_len] = '\0';

  if (line[i] != ':') {
    frame::LogLine("Invalid header line encountered - line ignored. ('%s').", line);
    return 0;
  }
  char value[kHeaderLineMax];
  frame::CopyText(value, line + i + 1);
  frame::TrimLeft(value);
  if (name[0] == '\0') return 0;

  if (!EnsureList(list)) return -1;
  return AddField(*list, name, value) ? 0 : -1;
}

bool AppendToHeaderValue(HeaderField& field, const char* text) {
  std::size_t add = std::strlen(text);
  if (add == 0) return true;
  std::size_t old = field.Value ? static_cast<std::size_t>(field.ValueLength) : 0;
  auto* value = static_cast<char*>(frame::TracedAlloc(old + add + 1));
  if (!value) return false;
  if (old) std::memcpy(value, field.Value, old);
  std::memcpy(value + old, text, add + 1);
  if (field.Value) frame::TracedFree(field.Value);
  field.Value = value;
  field.ValueLength = static_cast<std::int32_t>(old + add);
  return true;
}

HeaderField* HeaderAt(codedfile::PtrList& list, std::int32_t index) {
  return static_cast<HeaderField*>(codedfile::ListAt(list, index));
}

void DestroyHeaderList(codedfile::PtrList*& list) {
  if (!list) return;
  if (list->Destroy) list->Destroy(*list);
  list->~PtrList();
  frame::TracedFree(list);
  list = nullptr;
}

}  // namespace zv::mime
