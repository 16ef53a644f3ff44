#include "exports/export_table.h"

#include "zvkbx/zvkbx.h"

namespace zv::exports {
namespace {

template <typename F>
AnyFunction Fn(F* f) {
  return reinterpret_cast<AnyFunction>(f);
}

#define ZV_EXPORT(ordinal, name) {ordinal, #name, Fn(&name)}

// Ordered by ordinal.
const ExportEntry kTable[] = {
    ZV_EXPORT(3, zvNetPath),
    ZV_EXPORT(10, zvCRC32),
    ZV_EXPORT(11, zvDosPath),
    ZV_EXPORT(17, zvFreeMem),
    ZV_EXPORT(35, zvMailLogo),
    ZV_EXPORT(42, zvAddAddressToAddressList),
    ZV_EXPORT(43, zvDoDisposeUserList),
    ZV_EXPORT(62, zvIsNetPath),
    ZV_EXPORT(76, zvSetCodingType),
    ZV_EXPORT(77, zvGetCodingType),
    ZV_EXPORT(78, zvSetDeCodingType),
    ZV_EXPORT(79, zvGetDeCodingType),
    ZV_EXPORT(82, zvIOResult),
    ZV_EXPORT(97, zvAddAddressToAddressListX),
    ZV_EXPORT(98, zvMailType),
    ZV_EXPORT(99, zvSetMailType),
    ZV_EXPORT(100, zvUserName),
    ZV_EXPORT(101, zvSetUserName),
    ZV_EXPORT(102, zvUserFullName),
    ZV_EXPORT(103, zvSetUserFullName),
    ZV_EXPORT(104, zvUserID),
    ZV_EXPORT(105, zvSetUserID),
    ZV_EXPORT(106, zvSupportPath),
    ZV_EXPORT(107, zvSetSupportPath),
    ZV_EXPORT(108, zvRMUserPassword),
    ZV_EXPORT(109, zvSetRMUserPassword),
    ZV_EXPORT(110, zvextGEM),
    ZV_EXPORT(111, zvSetextGEM),
    ZV_EXPORT(112, zvNewextGEM),
    ZV_EXPORT(116, zvSpousteciPath),
    ZV_EXPORT(117, zvSetSpousteciPath),
    ZV_EXPORT(127, zvSetMesgWin),
    ZV_EXPORT(128, zvMesgWinHandle),
    ZV_EXPORT(129, zvMesgWinNo),
    ZV_EXPORT(133, zvSetUUEncodeFiles),
    ZV_EXPORT(134, zvUUEncodeFiles),
    ZV_EXPORT(147, zvExtendedErrorInfo),
    ZV_EXPORT(148, zvSetExtendedErrorInfo),
    ZV_EXPORT(153, zvReadADRFile),
    ZV_EXPORT(156, zvRMDatumSeznamu),
    ZV_EXPORT(157, zvSetRMDatumSeznamu),
    ZV_EXPORT(161, zvGetMem),
    ZV_EXPORT(175, zvLogMbxChange),
    ZV_EXPORT(1001, zvSetServerMode),
    ZV_EXPORT(2001, zvkbxSetPumpCallback),
};

#undef ZV_EXPORT

}  // namespace

std::span<const ExportEntry> ExportTable() { return kTable; }

const ExportEntry* FindExport(std::uint32_t ordinal) {
  for (const ExportEntry& e : kTable)
    if (e.ordinal == ordinal) return &e;
  return nullptr;
}

}  // namespace zv::exports
