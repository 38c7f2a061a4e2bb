// The xBase run time stand-in: symbol table, call frames, results, blocks.
#include "platform/xbase/xbase.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace {

// Every message of the run time goes to stderr as one line "kalvir: xbase: ...".
__attribute__((format(printf, 1, 0))) void vreport(const char* format, va_list args) {
  std::fputs("kalvir: xbase: ", stderr);
  std::vfprintf(stderr, format, args);
  std::fputc('\n', stderr);
  std::fflush(stderr);
}

__attribute__((format(printf, 1, 2))) void report(const char* format, ...) {
  va_list args;
  va_start(args, format);
  vreport(format, args);
  va_end(args);
}

// A module used the run time wrongly: said, then the program aborts.
[[noreturn]] __attribute__((format(printf, 1, 2))) void fail(const char* format, ...) {
  va_list args;
  va_start(args, format);
  vreport(format, args);
  va_end(args);
  std::abort();
}

// ------------------------------------------------------------ symbol table

std::vector<symbol_record>& symbols() {
  // A function-local static exists from its first use on, so a registration made while another
  // file's statics are being built still finds a table.
  static std::vector<symbol_record> table;
  return table;
}

char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 0x20) : c; }

bool name_char(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

bool valid_name(std::string_view name) {
  // Ten characters at most leave the last of the 11 bytes of symbol_record::name zero.
  if (name.empty() || name.size() > 10) return false;
  if (name[0] >= '0' && name[0] <= '9') return false;
  for (char c : name)
    if (!name_char(c)) return false;
  return true;
}

std::string_view record_name(const symbol_record& r) {
  // strnlen stops at the end of the field, so a record without any zero byte is read as 11
  // characters, which valid_name then refuses.
  return std::string_view(r.name, strnlen(r.name, sizeof r.name));
}

// The record whose name equals name without regard to case, or nullptr.
const symbol_record* lookup(std::string_view name) {
  if (name.size() > 10) return nullptr;
  for (const symbol_record& r : symbols()) {
    std::string_view stored = record_name(r);
    if (stored.size() != name.size()) continue;
    bool same = true;
    // Only the asked name is folded: xbase_register stores names in upper case already. Asking for
    // "glok" therefore matches a stored "GLOK".
    for (size_t i = 0; i < name.size() && same; ++i) same = stored[i] == upper(name[i]);
    if (same) return &r;
  }
  return nullptr;
}

// --------------------------------------------------------------- frames

struct Frame {
  // A view of the caller's values, not a copy. They must stay alive until the call returns.
  std::span<pc::XValue> params;
  pc::XValue result;
};

// The running calls, innermost last. The pointers refer to Frame objects local to xbase_call, so
// each must be popped before its xbase_call returns.
std::vector<Frame*>& frames() {
  static std::vector<Frame*> stack;
  return stack;
}

Frame& current(const char* operation) {
  if (frames().empty()) fail("%s outside a call", operation);
  return *frames().back();
}

// Parameter n of the running routine, or nullptr when there is none.
pc::XValue* param(const char* operation, int n) {
  Frame& f = current(operation);
  // Parameters count from 1. The test for n < 1 comes first, so the cast to size_t never sees a
  // negative number.
  if (n < 1 || static_cast<size_t>(n) > f.params.size()) return nullptr;
  return &f.params[static_cast<size_t>(n) - 1];
}

// ------------------------------------------------------------- allocator

// Bytes after each block that must still hold their pattern when it is
// given back: catches a routine that writes past its block.
constexpr size_t kGuard = 8;
constexpr unsigned char kGuardByte = 0xFD;
constexpr unsigned char kFreshByte = 0xCD;  // new blocks are not zeroed

// The allocator's accounts. live maps each block to the size asked for it, and live_bytes is the
// sum of those sizes without the guard bytes. freed serves only to tell a block given back twice
// from an address that never came from alloc_block.
struct Blocks {
  std::unordered_map<void*, uint16_t> live;
  std::unordered_set<void*> freed;  // given back and not handed out since
  size_t live_bytes = 0;
  size_t limit = 0;
};

Blocks& blocks() {
  static Blocks b;
  return b;
}

// Out of memory is no misuse: said, then the program ends with code 1.
[[noreturn]] void exhausted(uint16_t size) {
  // The message is flushed by vreport before _Exit, which runs no destructors and no atexit
  // handlers.
  report("memory exhausted (%u bytes asked, %zu bytes live)", static_cast<unsigned>(size), blocks().live_bytes);
  std::_Exit(1);
}

}  // namespace

// ------------------------------------------------- operations of a routine

int param_count() { return static_cast<int>(current("param_count").params.size()); }

int param_type(int n) {
  const pc::XValue* v = param("param_type", n);
  return v ? v->type_flags() : 0;
}

int16_t param_number(int n) {
  const pc::XValue* v = param("param_number", n);
  if (!v || v->kind != pc::XKind::number || !std::isfinite(v->number)) return 0;
  // Truncate toward zero, then keep the low 16 bits. fmod is exact, so this
  // holds for every finite double.
  double low = std::fmod(std::trunc(v->number), 65536.0);  // -65535 .. 65535
  // The remainder keeps the sign of the value, so a negative one is moved up into 0..65535 before
  // the cast. 40000 stays 40000 and comes out as -25536; -70000 leaves -4464, becomes 61072 and
  // comes out as -4464 again.
  int32_t word = static_cast<int32_t>(low);
  if (word < 0) word += 65536;
  return static_cast<int16_t>(static_cast<uint16_t>(word));
}

char* param_text(int n) {
  pc::XValue* v = param("param_text", n);
  if (!v || v->kind != pc::XKind::text) return nullptr;
  // The address points into the std::string of the caller's value. A routine may change the
  // characters in place but not lengthen the text: with 5 characters it may write at offsets 0 to
  // 4.
  return v->text.data();
}

int param_text_length(int n) {
  const pc::XValue* v = param("param_text_length", n);
  if (!v || v->kind != pc::XKind::text) return 0;
  return static_cast<int>(v->text.size());
}

void return_number(int16_t value) { current("return_number").result = pc::xnumber(value); }

void return_logical(int value) { current("return_logical").result = pc::xlogical(value != 0); }

void return_text(const char* text) {
  // A string_view cannot be built from a null pointer, so null is turned into an empty view first.
  // xtext then copies the characters into the frame.
  current("return_text").result = pc::xtext(text ? std::string_view(text) : std::string_view());
}

// Calling current still makes this abort outside a call, like the other operations.
void return_nothing() { current("return_nothing"); }

void* alloc_block(uint16_t size) {
  Blocks& b = blocks();
  // The cap counts the bytes asked, without guards, and may be reached exactly: with a limit of
  // 100 and 60 bytes live, a block of 40 passes and one of 41 ends the program.
  if (b.limit && b.live_bytes + size > b.limit) exhausted(size);
  // The sum is computed as size_t, so 65535 + 8 does not wrap. With size 0 the guard bytes alone
  // are allocated, which gives the block an address of its own.
  auto* p = static_cast<unsigned char*>(std::malloc(size + kGuard));
  if (!p) exhausted(size);
  std::memset(p, kFreshByte, size);
  std::memset(p + size, kGuardByte, kGuard);
  // malloc may hand out an address that was given back earlier. Removing it keeps live and freed
  // disjoint.
  b.freed.erase(p);
  b.live.emplace(p, size);
  b.live_bytes += size;
  return p;
}

void free_block(void* block, uint16_t size) {
  Blocks& b = blocks();
  auto it = b.live.find(block);
  if (it == b.live.end()) {
    if (b.freed.count(block)) fail("free_block: block given back twice");
    fail("free_block: not a block from alloc_block");
  }
  // The size is compared before the guard is read, because the guard's place is computed from
  // size.
  if (it->second != size)
    fail("free_block: block of %u bytes given back as %u bytes", static_cast<unsigned>(it->second),
         static_cast<unsigned>(size));
  auto* p = static_cast<unsigned char*>(block);
  for (size_t i = 0; i < kGuard; ++i)
    if (p[size + i] != kGuardByte) fail("free_block: block written past its end");
  b.live.erase(it);
  b.live_bytes -= size;
  // Only the address is remembered; the memory behind it is not read again after std::free.
  b.freed.insert(block);
  std::free(block);
}

namespace pc {

// ---------------------------------------------------------------- values

int XValue::type_flags() const {
  int flags = 0;
  switch (kind) {
    case XKind::nil: flags = 0; break;
    case XKind::text: flags = kXText; break;
    case XKind::number: flags = kXNumber; break;
    case XKind::logical: flags = kXLogical; break;
    case XKind::date: flags = kXDate; break;
  }
  // The reference bit is added to the kind's own: a number by reference gives 0x02 | 0x20 = 0x22,
  // and nil by reference gives 0x20 alone.
  return by_ref ? flags | kXByRef : flags;
}

XValue xnil() { return XValue{}; }

XValue xnumber(double value) {
  XValue v;
  v.kind = XKind::number;
  v.number = value;
  return v;
}

XValue xlogical(bool value) {
  XValue v;
  v.kind = XKind::logical;
  v.logical = value;
  return v;
}

XValue xtext(std::string_view characters) {
  XValue v;
  v.kind = XKind::text;
  v.text.assign(characters);
  return v;
}

XValue xdate(int32_t day_number) {
  XValue v;
  v.kind = XKind::date;
  v.date = day_number;
  return v;
}

XValue xref(XValue value) {
  value.by_ref = true;
  return value;
}

std::ostream& operator<<(std::ostream& out, const XValue& value) {
  if (value.by_ref) out << '@';
  switch (value.kind) {
    case XKind::nil: return out << "NIL";
    case XKind::number: return out << value.number;
    case XKind::logical: return out << (value.logical ? ".T." : ".F.");
    case XKind::date: return out << "date " << value.date;
    case XKind::text: break;
  }
  out << '"';
  // The characters are taken as unsigned char so that bytes from 0x80 up are not sign-extended:
  // byte 0xFD prints as \xFD. Quotes and backslashes are written in hex too, so the closing quote
  // stays unambiguous.
  for (unsigned char c : value.text) {
    if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\') {
      out << static_cast<char>(c);
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out << hex;
    }
  }
  return out << '"';
}

// ----------------------------------------------------------- symbol table

void xbase_register(std::string_view name, xbase_routine entry) {
  if (!valid_name(name)) fail("bad routine name \"%.*s\"", static_cast<int>(name.size()), name.data());
  if (!entry) fail("xbase_register: no routine");
  if (const symbol_record* r = lookup(name)) {
    if (r->entry == entry) return;
    fail("%.*s registered twice", static_cast<int>(name.size()), name.data());
  }
  // Value initialisation zeroes the whole name, so the bytes after the copied characters are the
  // padding that record_name relies on.
  symbol_record r{};
  for (size_t i = 0; i < name.size(); ++i) r.name[i] = upper(name[i]);
  r.scope = 0;
  r.entry = entry;
  // Growing the vector may move the records, so a span from xbase_symbols must not be kept across
  // a registration.
  symbols().push_back(r);
}

void xbase_register_table(std::span<const symbol_record> table) {
  for (const symbol_record& r : table) {
    std::string_view name = record_name(r);
    bool padded = name.size() < sizeof r.name;
    // Each byte after the first zero must be zero as well. A name that fills all 11 bytes has no
    // padding and starts out as false.
    for (size_t i = name.size(); i < sizeof r.name; ++i) padded = padded && r.name[i] == 0;
    bool upper_case = true;
    for (char c : name) upper_case = upper_case && upper(c) == c;
    // Lower case is refused here because xbase_register would silently fold it. An empty name
    // passes this test and is refused there by valid_name.
    if (!padded || !upper_case || r.scope != 0)
      fail("bad symbol record \"%.*s\"", static_cast<int>(name.size()), name.data());
    xbase_register(name, r.entry);
  }
}

xbase_routine xbase_find(std::string_view name) {
  const symbol_record* r = lookup(name);
  return r ? r->entry : nullptr;
}

std::span<const symbol_record> xbase_symbols() { return symbols(); }

void xbase_clear_symbols() { symbols().clear(); }

// ------------------------------------------------------------------- calls

XValue xbase_call(std::string_view name, std::span<XValue> params) {
  xbase_routine entry = xbase_find(name);
  if (!entry) fail("undefined function %.*s", static_cast<int>(name.size()), name.data());
  Frame frame{params, XValue{}};
  frames().push_back(&frame);
  // The destructor pops the frame however the routine is left, by return or by exception. The
  // result is moved out before the pop, and pop is destroyed before frame because it was declared
  // after it.
  struct Pop {
    ~Pop() { frames().pop_back(); }
  } pop;
  entry();
  return std::move(frame.result);
}

XValue xbase_call(std::string_view name, std::initializer_list<XValue> params) {
  // The elements of an initializer_list are const, while a routine may write through param_text,
  // so it gets a modifiable copy that lives until the call is over.
  std::vector<XValue> copy(params);
  return xbase_call(name, std::span<XValue>(copy));
}

int xbase_call_depth() { return static_cast<int>(frames().size()); }

// --------------------------------------------------------------- allocator

size_t xbase_live_blocks() { return blocks().live.size(); }

size_t xbase_live_bytes() { return blocks().live_bytes; }

// Blocks already live are left alone even if they exceed the new cap; it is tested at the next
// alloc_block.
void xbase_set_memory_limit(size_t bytes) { blocks().limit = bytes; }

}  // namespace pc
