// Format notes (coded data files, by coding type):
//
// Types 0 and 1, byte streams: the file has exactly the logical length; the
// byte at offset p is the logical byte scrambled at position p with the
// built coding string (type 0) or the mixed one (type 1); with an empty
// string the bytes are stored plainly. Type 255: plain bytes.
//
// Types 2 and 3, blocks: a sequence of 8-byte blocks, each DES-coded on its
// own (type 2 with key 1; type 3 with key 1, then key 2). A closed file of
// logical length L = 8k + r holds k + 1 blocks: k data blocks, then the
// final block with the last r bytes in positions 0..r-1, zero filler in
// r..6 and the count r in position 7 (a reader takes min(count, 7)). A file
// created and never written stays empty; a raw file shorter than 8 bytes
// has logical length 0.
//
// Example, type 2, logical bytes "0123456789ABC" (13): raw 16 bytes =
// Code("01234567") Code("89ABC" 00 00 05).
//
// While a block file is open, the final block lives in Buf whenever it has
// been changed (BufHeld); only at close is it coded and written with its
// count, so a file that was neither extended nor cut nor patched in its
// final block is left byte for byte as it was. Blocks before the final one
// are patched on disk in place. A write that starts past the logical end
// first fills the gap with zero bytes.
#include "codedfile/coded_file.h"

#include <cstring>

#include "codedfile/coding_keys.h"
#include "codedfile/des.h"
#include "codedfile/ptr_list.h"
#include "codedfile/scrambler.h"
#include "frame/trace.h"
#include "frame/traced_io.h"
#include "platform/platform.h"

namespace zv::codedfile {
namespace {

// One open coded file. A single copy of the keys and strings serves reads
// and writes: they are equal when the record is made and never change.
struct FileInfo {
  std::int32_t Handle;
  std::uint8_t Type;
  std::uint32_t Pos;          // logical position (block types)
  std::uint8_t Key1[8];
  std::uint8_t Key2[8];
  std::uint8_t Buf[8];        // the final block, plain, while BufHeld
  std::uint8_t Fill;          // logical bytes in Buf
  std::uint32_t BufPos;       // file offset of the block in Buf
  std::uint32_t Size;         // logical length (block types)
  std::uint32_t SizeAtOpen;
  std::uint8_t Str[13];       // short string, up to 12 characters
  std::uint8_t MixedStr[17];  // short string, up to 16 characters
  bool BufHeld;               // Buf holds the changed final block
  bool Cut;                   // truncated: the final block is written at close
  std::int64_t StreamEnd;     // byte streams: bytes known to be in the file
};

constexpr std::int32_t kListCapacity = 20;
constexpr std::int32_t kListDelta = 10;
constexpr std::uint32_t kChunk = 65536;

PtrList g_files;
bool g_files_made = false;
// Work space of the operations that must not touch the caller's buffer, and
// the zero bytes that fill gaps. One thread at a time uses the store.
std::uint8_t g_scratch[kChunk];
const std::uint8_t g_zeros[kChunk] = {};


std::int32_t IndexOf(int handle) {
  if (!g_files_made || handle < 0) return -1;
  for (std::int32_t i = 0; i < g_files.Count; ++i)
    if (static_cast<FileInfo*>(g_files.Items[i])->Handle == handle) return i;
  return -1;
}

FileInfo* Find(int handle) {
  std::int32_t i = IndexOf(handle);
  return i < 0 ? nullptr : static_cast<FileInfo*>(g_files.Items[i]);
}

void CopyShort(std::uint8_t* dest, std::size_t size, const std::uint8_t* src) {
  std::size_t n = src[0] < size - 1 ? src[0] : size - 1;
  std::memset(dest, 0, size);
  dest[0] = static_cast<std::uint8_t>(n);
  std::memcpy(dest + 1, src + 1, n);
}

void Schedules(const std::uint8_t* key1, const std::uint8_t* key2, std::uint8_t type) {
  SetKey(key1);
  if (type == kTypeDes2) SetKey2(key2);
}

// Reads up to `len` bytes at `offset`; the bytes read, or -1.
std::int64_t ReadAt(int handle, std::uint64_t offset, std::uint8_t* dst, std::uint32_t len) {
  if (platform::Seek(handle, static_cast<std::int64_t>(offset), platform::kSeekSet) < 0) return -1;
  std::uint32_t done = 0;
  while (done < len) {
    int r = platform::Read(handle, dst + done, len - done);
    if (r < 0) return done > 0 ? static_cast<std::int64_t>(done) : -1;
    if (r == 0) break;
    done += static_cast<std::uint32_t>(r);
  }
  return done;
}

// Writes `len` bytes at `offset`; the bytes written, or -1.
std::int64_t WriteAt(int handle, std::uint64_t offset, const std::uint8_t* src, std::uint32_t len) {
  if (platform::Seek(handle, static_cast<std::int64_t>(offset), platform::kSeekSet) < 0) return -1;
  return platform::Write(handle, src, len);
}

// ---- block files ----------------------------------------------------------

std::uint32_t FinalBlock(const FileInfo& fi) { return fi.Size & ~7u; }

// The plain content of the block at `b`: from Buf when it holds it, else
// read and decoded from disk. False when the disk has no whole block there.
bool LoadBlock(const FileInfo& fi, std::uint32_t b, std::uint8_t* out) {
  if (fi.BufHeld && fi.BufPos == b) {
    std::memcpy(out, fi.Buf, 8);
    return true;
  }
  if (ReadAt(fi.Handle, b, out, 8) != 8) return false;
  DecodeBlock(out, fi.Type);
  return true;
}

bool StoreBlock(const FileInfo& fi, std::uint32_t b, const std::uint8_t* plain) {
  std::uint8_t coded[8];
  std::memcpy(coded, plain, 8);
  CodeBlock(coded, fi.Type);
  return WriteAt(fi.Handle, b, coded, 8) == 8;
}

std::int32_t BlockRead(FileInfo& fi, std::uint8_t* dst, std::uint32_t n) {
  Schedules(fi.Key1, fi.Key2, fi.Type);
  if (n == 0 || fi.Pos >= fi.Size) return 0;
  std::uint32_t want = fi.Size - fi.Pos < n ? fi.Size - fi.Pos : n;
  std::uint32_t p = fi.Pos, done = 0;
  std::uint8_t block[8];
  if (p % 8 != 0) {
    std::uint32_t h = p % 8, take = 8 - h < want ? 8 - h : want;
    // Within the recorded size a block that cannot be read is a failure,
    // not the end of the file.
    if (!LoadBlock(fi, p - h, block)) return -1;
    std::memcpy(dst, block + h, take);
    done = take;
  }
  std::uint32_t blocks = (want - done) / 8;
  if (blocks > 0) {
    // Whole blocks lie before the final block, so they are never in Buf.
    std::int64_t got = ReadAt(fi.Handle, p + done, dst + done, blocks * 8);
    std::uint32_t whole = got > 0 ? static_cast<std::uint32_t>(got) / 8 : 0;
    DecodeBlocks(dst + done, whole, fi.Type);
    done += whole * 8;
    if (whole < blocks) {
      if (done == 0) return -1;
      fi.Pos += done;
      return static_cast<std::int32_t>(done);
    }
  }
  if (done < want) {
    if (!LoadBlock(fi, p + done, block)) {
      if (done == 0) return -1;
    } else {
      std::memcpy(dst + done, block, want - done);
      done = want;
    }
  }
  fi.Pos += done;
  return static_cast<std::int32_t>(done);
}

// Puts `len` bytes at position h..h+len-1 of the block at `b` (h + len <= 8),
// the block being one of the file as it stands (b <= Size). Returns the
// bytes stored.
std::uint32_t PatchBlock(FileInfo& fi, std::uint32_t b, std::uint32_t h, const std::uint8_t* src,
                         std::uint32_t len) {
  std::uint32_t old_fill = b >= fi.Size ? 0 : (fi.Size - b >= 8 ? 8 : fi.Size - b);
  std::uint8_t block[8] = {};
  if (old_fill == 8) {
    // A data block before the final one: patched on disk in place.
    if (!LoadBlock(fi, b, block)) return 0;
    std::memcpy(block + h, src, len);
    return StoreBlock(fi, b, block) ? len : 0;
  }
  // The final block (or the empty block at the end).
  if (fi.BufHeld && fi.BufPos == b) {
    std::memcpy(block, fi.Buf, 8);
  } else if (old_fill > 0 && !LoadBlock(fi, b, block)) {
    return 0;
  }
  std::memcpy(block + h, src, len);
  std::uint32_t fill = h + len > old_fill ? h + len : old_fill;
  if (fill == 8) {
    if (StoreBlock(fi, b, block)) {
      fi.BufHeld = false;
      fi.Fill = 0;
      return len;
    }
    // The block could not be written: its first 7 bytes stay in Buf as the
    // final block, and the last byte counts as not written.
    fill = 7;
    len -= 1;
  }
  std::memcpy(fi.Buf, block, 8);
  fi.BufPos = b;
  fi.Fill = static_cast<std::uint8_t>(fill);
  fi.BufHeld = true;
  return len;
}

// Writes whole blocks at the block offset q: coded in the caller's buffer
// when `in_place` is given (the same bytes as `src`), else through the
// scratch buffer. Returns the bytes of the whole blocks written.
std::uint32_t WriteBlocks(FileInfo& fi, std::uint32_t q, const std::uint8_t* src, std::uint8_t* in_place,
                          std::uint32_t blocks) {
  std::uint32_t done = 0, total = blocks * 8;
  while (done < total) {
    std::uint32_t piece = in_place ? total : (total - done < kChunk ? total - done : kChunk);
    std::uint8_t* data = in_place ? in_place + done : g_scratch;
    if (!in_place) std::memcpy(g_scratch, src + done, piece);
    CodeBlocks(data, piece / 8, fi.Type);
    std::int64_t w = WriteAt(fi.Handle, static_cast<std::uint64_t>(q) + done, data, piece);
    std::uint32_t whole = w > 0 ? static_cast<std::uint32_t>(w) & ~7u : 0;
    done += whole;
    if (whole < piece) break;
  }
  // A final block in Buf that was written over whole is replaced.
  if (fi.BufHeld && fi.BufPos >= q && fi.BufPos < q + done) {
    fi.BufHeld = false;
    fi.Fill = 0;
  }
  return done;
}

void GrowTo(FileInfo& fi, std::uint32_t end) {
  if (end > fi.Size) fi.Size = end;
}

// The write at p <= Size; `in_place` as for WriteBlocks. Returns the bytes
// written; Size follows each part as it is written.
std::uint32_t BlockWriteAt(FileInfo& fi, std::uint32_t p, const std::uint8_t* src, std::uint8_t* in_place,
                           std::uint32_t n) {
  std::uint32_t done = 0;
  if (p % 8 != 0) {
    std::uint32_t h = p % 8, take = 8 - h < n ? 8 - h : n;
    std::uint32_t stored = PatchBlock(fi, p - h, h, src, take);
    GrowTo(fi, p + stored);
    if (stored < take) return stored;
    done = take;
  }
  std::uint32_t blocks = (n - done) / 8;
  if (blocks > 0) {
    std::uint32_t written = WriteBlocks(fi, p + done, src + done, in_place ? in_place + done : nullptr, blocks);
    done += written;
    GrowTo(fi, p + done);
    if (written < blocks * 8) return done;
  }
  if (done < n) done += PatchBlock(fi, p + done, 0, src + done, n - done);
  GrowTo(fi, p + done);
  return done;
}

// Fills the logical bytes from Size up to `end` with zeros.
bool BlockZeroFill(FileInfo& fi, std::uint32_t end) {
  while (fi.Size < end) {
    std::uint32_t piece = end - fi.Size < kChunk ? end - fi.Size : kChunk;
    std::uint32_t start = fi.Size;
    std::uint32_t w = BlockWriteAt(fi, start, g_zeros, nullptr, piece);
    GrowTo(fi, start + w);
    if (w < piece) return false;
  }
  return true;
}

std::int32_t BlockWrite(FileInfo& fi, const std::uint8_t* src, std::uint8_t* in_place, std::uint32_t n) {
  Schedules(fi.Key1, fi.Key2, fi.Type);
  if (n == 0) return 0;
  if (fi.Pos > fi.Size && !BlockZeroFill(fi, fi.Pos)) return 0;
  std::uint32_t w = BlockWriteAt(fi, fi.Pos, src, in_place, n);
  fi.Pos += w;
  GrowTo(fi, fi.Pos);
  return static_cast<std::int32_t>(w);
}

int BlockTruncate(FileInfo& fi) {
  Schedules(fi.Key1, fi.Key2, fi.Type);
  if (fi.Pos > fi.Size) {
    // Cutting past the end lengthens the file, with zero bytes.
    if (!BlockZeroFill(fi, fi.Pos)) return -1;
    fi.Cut = true;
    return 0;
  }
  std::uint32_t b = fi.Pos & ~7u, fill = fi.Pos % 8;
  std::uint8_t block[8] = {};
  if (fill > 0 && !LoadBlock(fi, b, block)) return -1;
  std::memset(block + fill, 0, 8 - fill);
  std::memcpy(fi.Buf, block, 8);
  fi.BufPos = b;
  fi.Fill = static_cast<std::uint8_t>(fill);
  fi.BufHeld = true;
  fi.Size = fi.Pos;
  fi.Cut = true;
  return platform::ChangeSize(fi.Handle, b);
}

// Writes the final block with its count when the file was extended, cut or
// patched in its final block. False when it could not be written.
bool BlockFinish(FileInfo& fi) {
  if (!fi.BufHeld && !fi.Cut && fi.Size == fi.SizeAtOpen) return true;
  Schedules(fi.Key1, fi.Key2, fi.Type);
  std::uint32_t b = FinalBlock(fi), fill = fi.Size % 8;
  std::uint8_t block[8] = {};
  if (fill > 0 && !LoadBlock(fi, b, block)) return false;
  std::memset(block + fill, 0, 8 - fill);
  block[7] = static_cast<std::uint8_t>(fill);
  if (!StoreBlock(fi, b, block)) return false;
  // Bytes after the final block (left there by a damaged file) would be
  // taken for the final block by the next reader.
  if (platform::Size(fi.Handle) > static_cast<std::int64_t>(b) + 8) return platform::ChangeSize(fi.Handle, b + 8) == 0;
  return true;
}

// ---- byte streams ---------------------------------------------------------

const std::uint8_t* StreamStr(const FileInfo& fi) { return fi.Type == kTypeScramble ? fi.Str : fi.MixedStr; }

void KnownEnd(FileInfo& fi, std::int64_t end) {
  if (end > fi.StreamEnd) fi.StreamEnd = end;
}

// Reads at the handle's position: the count, or what is left before the end.
// A read that brings nothing ends the file; the length is asked only when a
// read fails, for the trace line of the bytes that were left.
std::int32_t StreamRead(FileInfo& fi, std::uint8_t* dst, std::uint32_t n) {
  if (n == 0) return 0;
  std::int64_t p = platform::Tell(fi.Handle);
  if (p < 0) return -1;
  std::int64_t got = 0;
  bool failed = false;
  while (got < n) {
    int r = platform::Read(fi.Handle, dst + got, n - static_cast<std::uint32_t>(got));
    if (r <= 0) {
      failed = r < 0;
      if (failed && got == 0) got = -1;
      break;
    }
    got += r;
  }
  if (got > 0) KnownEnd(fi, p + got);
  if (failed) {
    int err = platform::Error();
    std::int64_t left = platform::Size(fi.Handle) - p;
    std::int64_t want = left < n ? left : n;
    if (got < want) {
      frame::TraceLine(512, "Chyba pri cteni: %d %hx %d %d %ld %d\n", fi.Handle, static_cast<unsigned short>(got),
                       err, static_cast<int>(n), static_cast<long>(left), static_cast<int>(p));
    }
    if (got < 0) {
      platform::SetError(err);
      return -1;
    }
  }
  UnscrambleBytes(dst, static_cast<std::uint32_t>(got), static_cast<std::int32_t>(p), StreamStr(fi));
  return static_cast<std::int32_t>(got);
}

// Zero bytes, coded, from the end of the stream up to `p`: without them the
// gap the system leaves would decode to noise. Not asked when bytes up to
// `p` were read or written through the handle.
bool StreamZeroFill(FileInfo& fi, std::int64_t p) {
  if (p <= fi.StreamEnd) return true;
  std::int64_t size = platform::Size(fi.Handle);
  if (size < 0) return false;
  while (size < p) {
    std::uint32_t piece = p - size < kChunk ? static_cast<std::uint32_t>(p - size) : kChunk;
    std::memset(g_scratch, 0, piece);
    ScrambleBytes(g_scratch, piece, static_cast<std::int32_t>(size), StreamStr(fi));
    if (WriteAt(fi.Handle, static_cast<std::uint64_t>(size), g_scratch, piece) != piece) return false;
    size += piece;
  }
  KnownEnd(fi, size);
  return platform::Seek(fi.Handle, p, platform::kSeekSet) == p;
}

std::int32_t StreamWrite(FileInfo& fi, std::uint8_t* buf, const std::uint8_t* keep_src, std::uint32_t n) {
  const std::uint8_t* str = StreamStr(fi);
  if (str[0] == 0) return platform::Write(fi.Handle, keep_src ? keep_src : buf, n);
  std::int64_t p = platform::Tell(fi.Handle);
  if (p < 0) return -1;
  if (!StreamZeroFill(fi, p)) return 0;
  if (!keep_src) {
    ScrambleBytes(buf, n, static_cast<std::int32_t>(p), str);
    int w = platform::Write(fi.Handle, buf, n);
    if (w > 0) KnownEnd(fi, p + w);
    return w;
  }
  std::uint32_t done = 0;
  while (done < n) {
    std::uint32_t piece = n - done < kChunk ? n - done : kChunk;
    std::memcpy(g_scratch, keep_src + done, piece);
    ScrambleBytes(g_scratch, piece, static_cast<std::int32_t>(p + done), str);
    int w = platform::Write(fi.Handle, g_scratch, piece);
    if (w < 0) return done > 0 ? static_cast<std::int32_t>(done) : -1;
    done += static_cast<std::uint32_t>(w);
    KnownEnd(fi, p + done);
    if (static_cast<std::uint32_t>(w) < piece) break;
  }
  return static_cast<std::int32_t>(done);
}

std::int32_t Write(int handle, std::uint8_t* buf, const std::uint8_t* keep_src, std::uint32_t count) {
  if (handle == -1 || count == 0) return 0;
  FileInfo* fi = Find(handle);
  const std::uint8_t* src = keep_src ? keep_src : buf;
  if (!fi || fi->Type == kTypePlain) return platform::Write(handle, src, count);
  if (IsBlockType(fi->Type)) return BlockWrite(*fi, src, buf, count);
  if (IsStreamType(fi->Type)) return StreamWrite(*fi, buf, keep_src, count);
  return 0;
}

// Handle -1 is the handle of a failed open: seek and tell give -1 with the
// bad-handle error number, which the untyped-file exports report.
std::int32_t NoHandle() {
  platform::SetError(platform::kErrBadF);
  return -1;
}

}  // namespace

int CodedOpen(int for_writing, std::uint8_t type, const char* path, int flags) {
  int handle = -1;
  if (IsBlockType(type) && (flags & 3) == platform::kOpenWrite) {
    // Block files are read to find their length and to patch partial
    // blocks, so a write-only open is made read-write when the file allows
    // it; otherwise it stays as asked.
    handle = platform::Open(path, (flags & ~3) | platform::kOpenReadWrite, 0x1FF);
    if (handle >= 0) frame::NoteOpen(handle, path);
  }
  if (handle < 0) handle = frame::TracedOpen(path, flags);
  if (handle < 0) return -1;
  const KeySet& set = for_writing ? CodingSet() : DeCodingSet();
  std::uint32_t size = 0;
  if (IsBlockType(type)) {
    // The logical size is in the final block: a file whose size or final
    // block cannot be read does not open (it would read as empty).
    // The last 8 bytes are found from the end; a seek before the start
    // tells a raw file shorter than a block.
    std::int64_t at = platform::Seek(handle, -8, platform::kSeekEnd);
    std::uint8_t last[8];
    bool known = at < 0 && platform::Error() == platform::kErrInval;
    if (at >= 0 && ReadAt(handle, static_cast<std::uint64_t>(at), last, 8) == 8) {
      Schedules(set.Key1, set.Key2, type);
      DecodeBlock(last, type);
      size = static_cast<std::uint32_t>(at + (last[7] < 7 ? last[7] : 7));
      known = true;
    }
    if (!known) {
      frame::TracedClose(handle);
      return -1;
    }
    platform::Seek(handle, 0, platform::kSeekSet);
  }
  if (!g_files_made) {
    ListInit(g_files, kListCapacity, kListDelta);
    g_files_made = true;
  }
  // A record still listed for this handle belongs to a file closed without
  // CodedClose; the system has given the handle to this file now.
  for (std::int32_t stale = IndexOf(handle); stale >= 0; stale = IndexOf(handle)) ListRemoveFree(g_files, stale);
  auto* fi = static_cast<FileInfo*>(frame::TracedAlloc(sizeof(FileInfo)));
  if (!fi) {
    frame::TraceLine(1, "Neni dost pameti pro FileInfo\n");
    return handle;
  }
  std::memset(fi, 0, sizeof *fi);
  fi->Handle = handle;
  fi->Type = type;
  std::memcpy(fi->Key1, set.Key1, 8);
  std::memcpy(fi->Key2, set.Key2, 8);
  fi->Size = fi->SizeAtOpen = size;
  CopyShort(fi->Str, sizeof fi->Str, set.BuiltStr);
  CopyShort(fi->MixedStr, sizeof fi->MixedStr, set.MixedStr);
  if (ListAppend(g_files, fi) < 0) frame::TracedFree(fi);
  return handle;
}

int CodedOpenForWrite(std::uint8_t type, const char* path, int flags) { return CodedOpen(1, type, path, flags); }

bool CodeImage(std::uint8_t type, std::uint8_t* data, std::uint32_t size) {
  if (type == kTypePlain) return true;
  if (!IsStreamType(type)) return false;
  // The strings as an open file keeps them (CodedOpen), so that the image
  // equals what CodedWrite would have put on disk.
  FileInfo fi{};
  fi.Type = type;
  CopyShort(fi.Str, sizeof fi.Str, CodingSet().BuiltStr);
  CopyShort(fi.MixedStr, sizeof fi.MixedStr, CodingSet().MixedStr);
  const std::uint8_t* str = StreamStr(fi);
  if (str[0] != 0) ScrambleBytes(data, size, 0, str);
  return true;
}

std::int32_t CodedRead(int handle, void* buf, std::uint32_t count) {
  if (handle == -1) return 0;
  auto* dst = static_cast<std::uint8_t*>(buf);
  FileInfo* fi = Find(handle);
  if (!fi || fi->Type == kTypePlain) return platform::Read(handle, dst, count);
  if (IsBlockType(fi->Type)) return BlockRead(*fi, dst, count);
  if (IsStreamType(fi->Type)) return StreamRead(*fi, dst, count);
  return 0;
}

std::int32_t CodedWrite(int handle, void* buf, std::uint32_t count) {
  return Write(handle, static_cast<std::uint8_t*>(buf), nullptr, count);
}

std::int32_t CodedWriteKeep(int handle, const void* buf, std::uint32_t count) {
  return Write(handle, nullptr, static_cast<const std::uint8_t*>(buf), count);
}

std::int32_t CodedSeek(int handle, std::int32_t pos) {
  if (handle == -1) return NoHandle();
  FileInfo* fi = Find(handle);
  if (fi && IsBlockType(fi->Type)) {
    // A negative position fails as the handle's own seek does; taken as an
    // unsigned offset it would make the next write fill gigabytes of zeros.
    if (pos < 0) {
      platform::SetError(platform::kErrInval);
      return -1;
    }
    fi->Pos = static_cast<std::uint32_t>(pos);
    return pos;
  }
  return static_cast<std::int32_t>(platform::Seek(handle, pos, platform::kSeekSet));
}

std::int32_t CodedTell(int handle) {
  if (handle == -1) return NoHandle();
  FileInfo* fi = Find(handle);
  if (fi && IsBlockType(fi->Type)) return static_cast<std::int32_t>(fi->Pos);
  return static_cast<std::int32_t>(platform::Tell(handle));
}

std::int32_t CodedSize(int handle) {
  if (handle == -1) return -1;
  FileInfo* fi = Find(handle);
  if (fi && IsBlockType(fi->Type)) return static_cast<std::int32_t>(fi->Size);
  if (fi && !IsStreamType(fi->Type) && fi->Type != kTypePlain) return 0;
  return static_cast<std::int32_t>(platform::Size(handle));
}

int CodedEof(int handle) {
  if (handle == -1) return 1;
  FileInfo* fi = Find(handle);
  if (fi && IsBlockType(fi->Type)) return fi->Pos >= fi->Size ? 1 : 0;
  return CodedTell(handle) >= CodedSize(handle) ? 1 : 0;
}

int CodedTruncate(int handle) {
  if (handle == -1) return 0;
  FileInfo* fi = Find(handle);
  if (fi && IsBlockType(fi->Type)) return BlockTruncate(*fi);
  if (fi && !IsStreamType(fi->Type) && fi->Type != kTypePlain) return 0;
  std::int64_t pos = platform::Tell(handle);
  if (pos < 0) return -1;
  if (fi && IsStreamType(fi->Type) && StreamStr(*fi)[0] != 0 && pos > fi->StreamEnd &&
      pos > platform::Size(handle))
    return StreamZeroFill(*fi, pos) ? 0 : -1;
  if (fi && fi->StreamEnd > pos) fi->StreamEnd = pos;
  return platform::ChangeSize(handle, pos);
}

int CodedClose(int handle) {
  if (handle == -1) return -1;
  std::int32_t index = IndexOf(handle);
  bool finished = true;
  if (index >= 0) {
    auto* fi = static_cast<FileInfo*>(g_files.Items[index]);
    if (IsBlockType(fi->Type)) finished = BlockFinish(*fi);
    ListRemoveFree(g_files, index);
  }
  int saved = platform::Error();
  frame::NoteClose(handle, index);
  int result = platform::Close(handle);
  // A final block that could not be written loses the file's last bytes:
  // the close reports it, with the write's error number.
  if (!finished) {
    platform::SetError(saved);
    return -1;
  }
  return result;
}

int CodedReadShortString(int handle, std::uint8_t* buf) {
  if (CodedRead(handle, buf, 1) != 1) return 0;
  return CodedRead(handle, buf + 1, buf[0]) == buf[0] ? 1 : 0;
}

int CodedWriteShortString(int handle, const std::uint8_t* s) {
  std::int32_t n = s[0] + 1;
  return CodedWriteKeep(handle, s, static_cast<std::uint32_t>(n)) == n ? 1 : 0;
}

}  // namespace zv::codedfile
