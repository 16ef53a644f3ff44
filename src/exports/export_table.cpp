/*
 * Ties fixed ordinals to the names and addresses of the exported functions. Each row is built by
 * one macro from an ordinal and a function, and Fn brings the differing signatures down to one
 * pointer type so that they fit a single array. ExportTable hands out a view of that array and
 * FindExport searches it for one ordinal. Both refer to the same constant rows, so nothing is
 * copied and a caller has nothing to release.
 */
#include "exports/export_table.h"

#include "zvkbx/zvkbx.h"

namespace zv::exports {
namespace {

// F is deduced from the function itself, so every signature is accepted without a cast in the row.
// The result is good only for storing and comparing: a user must cast it back to the real
// signature before calling through it.
template <typename F>
AnyFunction Fn(F* f) {
  return reinterpret_cast<AnyFunction>(f);
}

// The string and the address come from the same argument, so they cannot drift apart:
// ZV_EXPORT(10, zvCRC32) becomes {10, "zvCRC32", Fn(&zvCRC32)}. A misspelled function fails to
// compile. The order of the three values must follow the fields of ExportEntry.
#define ZV_EXPORT(ordinal, name) {ordinal, #name, Fn(&name)}

// Ordered by ordinal.
const ExportEntry kTable[] = {
    ZV_EXPORT(1, zvCtiEMIKonfiguraci),
    ZV_EXPORT(3, zvNetPath),
    ZV_EXPORT(4, zvGetUplneTelCislo),
    ZV_EXPORT(5, zvGetUplneX25Cislo),
    ZV_EXPORT(10, zvCRC32),
    ZV_EXPORT(11, zvDosPath),
    ZV_EXPORT(12, zvPostovniCesta),
    ZV_EXPORT(13, zvVynulujGEM),
    ZV_EXPORT(17, zvFreeMem),
    ZV_EXPORT(18, zvGetSUserID),
    ZV_EXPORT(20, zvGetUserX400Address),
    ZV_EXPORT(22, zvIsUserInMail),
    ZV_EXPORT(23, zvCtiINIaLEK),
    ZV_EXPORT(24, zvGetActualCodePage),
    ZV_EXPORT(33, zvHesloDoZASu),
    ZV_EXPORT(34, zvHesloZeZASu),
    ZV_EXPORT(35, zvMailLogo),
    ZV_EXPORT(36, zvReadInternetConfig),
    ZV_EXPORT(40, zvGetRozsirenaGlobalEMI),
    ZV_EXPORT(42, zvAddAddressToAddressList),
    ZV_EXPORT(43, zvDoDisposeUserList),
    ZV_EXPORT(45, zvGetUserMHSAddress),
    ZV_EXPORT(48, zvGetLocalMHSUserName),
    ZV_EXPORT(49, zvGetLocalInternetUserName),
    ZV_EXPORT(50, zvGetGatewayInfo),
    ZV_EXPORT(52, zvNetStartGetMyUserID),
    ZV_EXPORT(53, zvGetMyUserID),
    ZV_EXPORT(54, zvGetMyUserNameProc),
    ZV_EXPORT(55, zvGetNovellUserNameProc),
    ZV_EXPORT(56, zvGetBinderyObjectName),
    ZV_EXPORT(57, zvGetMyConnNo),
    ZV_EXPORT(58, zvVerifyBinderyObjectPassword),
    ZV_EXPORT(59, zvTestNaNovell),
    ZV_EXPORT(62, zvIsNetPath),
    ZV_EXPORT(69, zvZaArchivujZasilku),
    ZV_EXPORT(70, zvGetUserInternetAddress),
    ZV_EXPORT(76, zvSetCodingType),
    ZV_EXPORT(77, zvGetCodingType),
    ZV_EXPORT(78, zvSetDeCodingType),
    ZV_EXPORT(79, zvGetDeCodingType),
    ZV_EXPORT(80, zvSetCodingStr),
    ZV_EXPORT(81, zvSetDeCodingStr),
    ZV_EXPORT(82, zvIOResult),
    ZV_EXPORT(83, zvRewrite1),
    ZV_EXPORT(84, zvBlockWrite1),
    ZV_EXPORT(85, zvBlockWrite2),
    ZV_EXPORT(86, zvClose1),
    ZV_EXPORT(87, zvFileSize1),
    ZV_EXPORT(88, zvTruncate1),
    ZV_EXPORT(89, zvBlockRead1),
    ZV_EXPORT(90, zvSeek1),
    ZV_EXPORT(91, zvFilePos1),
    ZV_EXPORT(92, zvWriteString1),
    ZV_EXPORT(93, zvReset2),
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
    ZV_EXPORT(113, zvSendBroadcastMessageByName),
    ZV_EXPORT(114, zvSendBroadcastMessageByID),
    ZV_EXPORT(116, zvSpousteciPath),
    ZV_EXPORT(117, zvSetSpousteciPath),
    ZV_EXPORT(118, zvGetGatewayPath),
    ZV_EXPORT(119, zvSetGatewayPath),
    ZV_EXPORT(120, zvFindNextObject),
    ZV_EXPORT(121, zvFullUserName),
    ZV_EXPORT(122, zvGetBinderyObjectID),
    ZV_EXPORT(123, zvGetObjectConnections),
    ZV_EXPORT(124, zvNWAttachToFileServer),
    ZV_EXPORT(125, zvNWDetachFromFileServer),
    ZV_EXPORT(126, zvGetFileServerDateAndTime),
    ZV_EXPORT(127, zvSetMesgWin),
    ZV_EXPORT(128, zvMesgWinHandle),
    ZV_EXPORT(129, zvMesgWinNo),
    ZV_EXPORT(132, zvJeToSuper),
    ZV_EXPORT(133, zvSetUUEncodeFiles),
    ZV_EXPORT(134, zvUUEncodeFiles),
    ZV_EXPORT(136, zvIsUserInGroup),
    ZV_EXPORT(137, zvSetDeCodingStr0),
    ZV_EXPORT(138, zvSetDeCodingStrDirect),
    ZV_EXPORT(139, zvGetDeCodingStrDirect),
    ZV_EXPORT(142, zvEof1),
    ZV_EXPORT(145, zvRefreshEMI),
    ZV_EXPORT(146, zvSetUserRights),
    ZV_EXPORT(147, zvExtendedErrorInfo),
    ZV_EXPORT(148, zvSetExtendedErrorInfo),
    ZV_EXPORT(153, zvReadADRFile),
    ZV_EXPORT(154, zvGetSUserName),
    ZV_EXPORT(155, zvGetMyConnInfo),
    ZV_EXPORT(156, zvRMDatumSeznamu),
    ZV_EXPORT(157, zvSetRMDatumSeznamu),
    ZV_EXPORT(160, zvIsNetWareFileServer),
    ZV_EXPORT(161, zvGetMem),
    ZV_EXPORT(162, zvGetUserName),
    ZV_EXPORT(163, zvGetPostovniPath),
    ZV_EXPORT(164, zvSetPostovniPath),
    ZV_EXPORT(165, zvGetSchrankyPath),
    ZV_EXPORT(166, zvSetSchrankyPath),
    ZV_EXPORT(171, zvRewrite2),
    ZV_EXPORT(172, zvReset3),
    ZV_EXPORT(173, zvGetTeletextPath),
    ZV_EXPORT(174, zvGetArchivPath),
    ZV_EXPORT(175, zvLogMbxChange),
    ZV_EXPORT(1000, zvDirectDelivery),
    ZV_EXPORT(1001, zvSetServerMode),
    ZV_EXPORT(2001, zvkbxSetPumpCallback),
    ZV_EXPORT(2400, zvkbxSetNetWareServices),
};

#undef ZV_EXPORT

}  // namespace

// The span views a static array, so it and pointers into it stay valid until the program ends. A
// position is not an ordinal, because the numbering has gaps: the row at index 1 has ordinal 3.
std::span<const ExportEntry> ExportTable() { return kTable; }

const ExportEntry* FindExport(std::uint32_t ordinal) {
  // A plain scan, which works whatever the order of the rows; if an ordinal were entered twice,
  // the first row would win. For 10 it passes 1, 3, 4 and 5 and returns the fifth row.
  for (const ExportEntry& e : kTable)
    if (e.ordinal == ordinal) return &e;
  // Ordinals in the gaps, such as 2 or 6, end here, so a caller must test for null before it reads
  // the entry.
  return nullptr;
}

}  // namespace zv::exports
