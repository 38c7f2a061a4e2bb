// The xBase run time that the module programs link: the symbol table of the
// routines that procedures call by name, the parameter frames of a call, the
// call's result and the run time's block allocator.
//
// The extension routines see only the plain operations in the global
// namespace (param_count ... free_block). Everything else - values, the
// symbol table, the call by name, the allocator's accounting - is the host's
// side, in namespace pc.
//
// Single-threaded. A call pushes a frame, runs the routine, collects the
// result and pops the frame, so a routine may itself call another by name.
//
// Misuse fails loudly: a parameter operation outside a call, a bad routine
// name, a call of a name that is not in the table, and a block freed that is
// unknown, freed twice, freed with another size or written past its end all
// print a message on stderr and abort.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iosfwd>
#include <span>
#include <string>
#include <string_view>

// An extension routine: takes no arguments and returns nothing itself.
using xbase_routine = void (*)();

// One record of a program's symbol table. The name is upper case, at most 10
// characters, padded with zero bytes; scope is 0 in every stored record. The
// original's entry (offset word, segment word: 4 bytes, 16 a record) is here a
// native function pointer, so on a 64-bit host a record is 24 bytes: name and
// scope at 0..11 as before, 4 bytes of padding, the pointer at 16.
struct symbol_record {
  char name[11];
  uint8_t scope;
  xbase_routine entry;
};

// ------------------------------------------------- operations of a routine

// Number of parameters passed to the running routine.
int param_count();
// Type flags of parameter n (bits below); 0 when n < 1 or n > param_count().
int param_type(int n);
// A number parameter as a 16-bit signed integer: the value is truncated
// toward zero and then wraps modulo 2^16 like a 16-bit register (70000 gives
// 4464, -32769 gives 32767). Not a number, not a finite number, or n out of
// range: 0.
int16_t param_number(int n);
// The characters of a text parameter in the run time's own storage, a zero
// byte after the last. Writing through it changes the caller's value. Not a
// text, or n out of range: nullptr.
char* param_text(int n);
// Number of characters of a text parameter (zero bytes inside count too);
// 0 for anything else.
int param_text_length(int n);

// The call's result is that number.
void return_number(int16_t value);
// The call's result is false (0) or true (any other value).
void return_logical(int value);
// The call's result is a copy of the characters before the zero byte; the
// routine keeps its memory. A null address gives the empty text.
void return_text(const char* text);
// No effect: an earlier result stays, and a routine that sets none gives NIL.
void return_nothing();

// A new block of size bytes (0 is allowed and gives a unique address). Does
// not come back when memory is exhausted: the program ends with a message and
// exit code 1.
void* alloc_block(uint16_t size);
// Gives back a block from alloc_block with the size it was taken with.
void free_block(void* block, uint16_t size);

namespace pc {

// ---------------------------------------------------------------- values

// Type flags that param_type reports; routines test single bits.
constexpr int kXText = 0x01;       // memo texts too
constexpr int kXNumber = 0x02;
constexpr int kXLogical = 0x04;
constexpr int kXDate = 0x08;
constexpr int kXByRef = 0x20;

enum class XKind : uint8_t { nil, text, number, logical, date };

// A value of the run time: a parameter or a call's result.
struct XValue {
  XKind kind = XKind::nil;
  bool by_ref = false;   // passed by reference: adds kXByRef to the flags
  double number = 0;     // xBase numbers are doubles
  bool logical = false;
  std::string text;      // the characters, without the closing zero
  int32_t date = 0;      // day number; no routine reads it

  // The flags that param_type reports for this value.
  int type_flags() const;

  bool operator==(const XValue&) const = default;
};

XValue xnil();
XValue xnumber(double value);
XValue xlogical(bool value);
XValue xtext(std::string_view characters);
XValue xdate(int32_t day_number);
// The same value, passed by reference.
XValue xref(XValue value);

std::ostream& operator<<(std::ostream& out, const XValue& value);

// ----------------------------------------------------------- symbol table

// Registers a routine under name. The name is taken to upper case; it must
// have 1 to 10 letters, digits or underscores and not start with a digit.
// Registering a name again with the same routine changes nothing; with
// another routine it aborts (the linker would refuse it too).
void xbase_register(std::string_view name, xbase_routine entry);
// Registers a program's whole stored table. Each record must hold a valid
// upper-case name padded with zero bytes, scope 0 and an entry.
void xbase_register_table(std::span<const symbol_record> table);
// The routine registered under name (compared without regard to case), or
// nullptr.
xbase_routine xbase_find(std::string_view name);
// The records in the order they were registered.
std::span<const symbol_record> xbase_symbols();
// Empties the symbol table (a fresh program).
void xbase_clear_symbols();

// ------------------------------------------------------------------- calls

// Calls the routine registered under name with the given parameters and
// gives its result (nil, number, logical or text). The frame refers to the
// caller's values: what the routine writes through param_text is in params
// afterwards. A name that is not in the table aborts ("undefined function").
XValue xbase_call(std::string_view name, std::span<XValue> params);
// The same with parameters the caller does not look at afterwards.
XValue xbase_call(std::string_view name, std::initializer_list<XValue> params = {});
// Depth of the frame stack: 0 outside any call.
int xbase_call_depth();

// --------------------------------------------------------------- allocator

// Blocks from alloc_block not yet given back, and their bytes.
size_t xbase_live_blocks();
size_t xbase_live_bytes();
// Caps the bytes live at once; a block beyond the cap is memory exhausted.
// 0 removes the cap (the host's memory is the only limit).
void xbase_set_memory_limit(size_t bytes);

}  // namespace pc
