// DOS services of the emulated PC (the INT 21h functions the system uses):
// date and time on the machine's own clock, files, find first/next, drives
// and directories. DOS paths resolve inside the host folder their drive is
// mapped to. Results follow DOS: 0 or a handle on success, a DOS error code
// (negated where a handle is returned) on failure.
//
// Drives. Each drive is a host folder. KALVIR_DRIVES maps them:
//   KALVIR_DRIVES="D=/some/folder;E=/other"
// entries separated by ';', each a drive letter (either case), '=' and a
// host folder (absolute, or relative to the working directory; a folder
// name cannot hold ';'). Entries that name no existing folder are skipped.
// Without a C entry, C: is the working directory of the machine's first
// program. That program writes the full mapping, C included and every
// folder made absolute, back into KALVIR_DRIVES so that its children,
// which share the machine, see the same drives. The default drive is C:.
//
// Names. A host name that fits 8.3 (letters, digits and !#$%&'()-@^_`{}~,
// one dot) appears in upper case; any other name, and the second of two
// names that differ only in case, appears as an alias NAME~N.EXT, numbered
// in the byte order of the host names when a folder is first listed. While
// a program runs, a name keeps its DOS name as long as it exists (a host
// name that fits 8.3 and comes later still takes its own name from an
// alias); a new name takes the lowest number free. A program keeps the
// names of its last 8 folders and lists a folder again only when its
// times show a change, by this program or any other. Host names that begin
// with a dot are not seen at all. Only plain files and folders are seen; a symbolic
// link counts when it leads to one inside its drive's folder. Names DOS
// makes are created in upper case; name bytes from 80h are not taken.
//
// The current directory of the default drive is the process's working
// directory; those of the other drives are kept in the machine.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace pc {

// DOS error codes.
constexpr int kDosInvalidFunction = 1;
constexpr int kDosFileNotFound = 2;
constexpr int kDosPathNotFound = 3;
constexpr int kDosTooManyFiles = 4;
constexpr int kDosAccessDenied = 5;
constexpr int kDosBadHandle = 6;
constexpr int kDosInvalidAccess = 12;
constexpr int kDosInvalidDrive = 15;
constexpr int kDosCurrentDirectory = 16;
constexpr int kDosNoMoreFiles = 18;

// File handles run from kDosFirstHandle; at most kDosMaxOpenFiles files
// are open at a time. A DOS path holds at most 127 characters; a longer one
// is refused with error 3.
constexpr int kDosFirstHandle = 5;
constexpr int kDosMaxOpenFiles = 20;
// A current directory as DOS keeps it (without drive letter and leading
// backslash) holds at most this many bytes with its zero byte.
constexpr size_t kDosDirSize = 64;

// File attributes.
constexpr uint8_t kAttrReadOnly = 0x01;
constexpr uint8_t kAttrHidden = 0x02;
constexpr uint8_t kAttrSystem = 0x04;
constexpr uint8_t kAttrVolume = 0x08;
constexpr uint8_t kAttrDirectory = 0x10;
constexpr uint8_t kAttrArchive = 0x20;

}  // namespace pc

// ----------------------------------------------------------- date and time

// Function 2Ah: the DOS date; weekday 0 = Sunday.
void dos_get_date(int* year, int* month, int* day, int* weekday);
// Function 2Bh: 0 when taken, -1 (AL = FFh) when DOS refuses the date
// (year 1980 to 2099, month 1 to 12, a day that exists in that month).
int dos_set_date(int year, int month, int day);
// Function 2Ch.
void dos_get_time(int* hour, int* minute, int* second, int* hundredths);
// Function 2Dh: 0 when taken, -1 when refused (hour 0-23, minute and
// second 0-59, hundredths 0-99). Moves only the machine's clock offset.
int dos_set_time(int hour, int minute, int second, int hundredths);

// ------------------------------------------------------------------- files

constexpr int kOpenRead = 0;
constexpr int kOpenWrite = 1;
constexpr int kOpenReadWrite = 2;

// Function 3Dh: a handle (5 and up), or minus a DOS error code. Mode bits
// 0-2 choose the access; the sharing bits are ignored. A folder gives 5.
int dos_open(const char* name, int mode);
// Function 3Ch: creates or empties the file; a handle or minus an error.
int dos_create(const char* name, uint8_t attributes = 0);
// Functions 3Fh and 40h: bytes moved, or minus an error. Raw bytes, no
// translation of any code. Writing 0 bytes cuts the file at the position.
int dos_read(int handle, void* buffer, int count);
int dos_write(int handle, const void* buffer, int count);
// Function 42h, whence 0 start, 1 current, 2 end: the new position, or
// minus an error (1 for another whence or a position before the start).
long dos_seek(int handle, long offset, int whence);
// Function 3Eh: 0 or an error code.
int dos_close(int handle);

// ------------------------------------------------------- find first, next

// The find block (DTA) of one search. The reserved bytes hold the search
// state; a block is copied freely and needs no closing. Entries come in the
// byte order of the host names, . and .. first; the last 16 searches can be
// continued.
// The 43 bytes of the DOS layout, the name at offset 30.
struct __attribute__((packed)) dos_find_block {
  uint8_t reserved[21];
  uint8_t attribute;
  uint16_t time;
  uint16_t date;
  uint32_t size;
  char name[13];  // 8.3 name as DOS shows it, zero-ended
};
static_assert(sizeof(dos_find_block) == 43);
static_assert(offsetof(dos_find_block, name) == 30);

// Functions 4Eh and 4Fh: 0 on a match, else a DOS error code (2, 3 or 18).
// attributes 0 finds plain files; 10h adds directories (with . and .. in a
// subdirectory); hidden and system files only when their bits are asked.
int dos_find_first(const char* pattern, uint8_t attributes, dos_find_block* block);
int dos_find_next(dos_find_block* block);

// ------------------------------------------------- drives and directories

// Function 19h: the default drive, 0 = A.
int dos_get_drive();
// Function 0Eh: selects the default drive (0 = A) when it is mapped;
// returns the number of logical drives (5, or more when a drive above E:
// is mapped).
int dos_set_drive(int drive);
// Function 44h/0Eh: 0 when the drive (0 = default, 1 = A) exists, else
// the DOS error code 15.
int dos_drive_map(int drive);
// Functions 39h, 3Ah, 3Bh: 0 or a DOS error code.
int dos_mkdir(const char* path);
int dos_rmdir(const char* path);
int dos_chdir(const char* path);
// Function 47h: the current directory of a drive (0 = default, 1 = A)
// without drive letter and leading backslash, at most kDosDirSize bytes
// with the zero byte; 0 or a DOS error code.
int dos_getcwd(int drive, char* buffer);

namespace pc {

// The host path that a DOS path names (drive mapping, aliases, case
// folding); false when it leaves its drive or the drive is not mapped.
// The last component need not exist.
bool dos_host_path(const char* dos_path, std::string* host_path);
// The DOS name (8.3, upper case, alias where needed) of a host file name.
std::string dos_name_of(const std::string& directory, const std::string& host_name);
// Whether an 8.3 name matches a DOS pattern with * and ?.
bool dos_wildcard_match(const char* pattern, const char* name);

// The folder of each drive, from the setting KALVIR_DRIVES
// ("D=/some/folder;E=/other") and C: the folder where the machine's first
// program started. Called by boot; children inherit the mapping. Closes
// the files and searches of a machine before; makes the working directory
// lie inside the default drive's folder.
void dos_init();

}  // namespace pc
