// The main window's command numbers, help contexts and toolbar table.
//
// Every user action becomes one of these numbers and goes through the main
// window's one dispatch function; menu items, accelerator keys, toolbar
// buttons and internal completions all speak them.
#pragma once

#include <array>

namespace tazlon::cmd {

// File
inline constexpr int kOpen = 21, kClose = 25, kDelete = 23, kRename = 27, kSendText = 125,
                     kSendUu = 126, kSendXx = 128, kSendAttached = 131, kDecodeMsg = 130,
                     kDecodeFile = 127, kSaveNewfiles = 29, kSaveClipText = 102, kSaveClipClp = 129,
                     kExit = 26;
// Edit
inline constexpr int kMarkText = 11, kCopy = 12, kAppend = 101, kSaveTagline = 13, kCopyAll = 106,
                     kAppendAll = 107;
// Msg
inline constexpr int kSelectMsg = 71, kSelectArea = 51, kArchiveMsg = 74, kArchiveArea = 115,
                     kArchiveAll = 114, kAppendToFile = 75, kPrint = 76, kSaveTalk = 77, kTalk = 78,
                     kSaveMidi = 83, kPlay = 84, kPrev = 73, kNext = 72;
// View
inline constexpr int kNewfiles = 30, kViewFileFirst = 31, kViewFileLast = 39;
// Reply
inline constexpr int kListReplies = 47, kReplyQuote = 45, kReplyNoQuote = 46, kEnterMsg = 48,
                     kForward = 49;
inline constexpr int kSearch = 80;
// Set
inline constexpr int kCodePageFirst = 120, kCodePageLast = 124, kOptions = 66, kReplyOptions = 79,
                     kBbsOptions = 109, kUsers = 60, kKeywords = 103, kDoorControl = 58,
                     kDirectories = 61, kUpdateDict = 134, kTaglines = 89;
inline constexpr int kMake = 85, kInfo = 86;
// Config
inline constexpr int kToolbar = 54, kScrollbar = 104, kFontSmall = 55, kFontMedium = 56,
                     kFontLarge = 57, kColorBack = 63, kColorText = 65, kColorLabel = 64,
                     kColorMsgBack = 67, kColorMsgText = 68, kColorQuote = 69,
                     kColorHighlight = 105, kSaveSize = 62;
// Archive
inline constexpr int kBrowse = 110, kFolderDelete = 113, kDelOld = 117, kPack = 111, kExport = 112,
                     kImportRep = 135, kImportSav = 136;
// Help
inline constexpr int kContents = 87, kAbout = 88;
// Keys only: scrolling the view.
inline constexpr int kTop = 190, kBottom = 191, kPageUp = 192, kPageDown = 193, kLineUp = 194,
                     kLineDown = 195;
// Recently used packets, internal commands.
inline constexpr int kLruFirst = 150, kLruLast = 153, kOpenPath = 219, kEditReply = 81,
                     kEditorDone = 92;
inline constexpr int kCompleteFirst = 91, kCompleteLast = 96;
// The parameter of kEditReply when the reply is a message just forwarded.
inline constexpr int kEditForwarded = 1;

// The toolbar: button index -> command.
inline constexpr std::array<int, 18> kToolbarCommands = {
    kOpen,     kClose,      kTalk,         kPlay,      kListReplies, kForward,
    kEnterMsg, kReplyQuote, kAppendToFile, kSelectMsg, kSelectArea,  kArchiveMsg,
    kPrint,    kSearch,     kPrev,         kNext,      kPageDown,    kPageUp};

}  // namespace tazlon::cmd

namespace tazlon::help {

// Help contexts: 501 + position for the menu bar popups.
inline constexpr int kMenuBase = 501;
inline constexpr int kLists = 503, kSearch = 506, kMake = 508, kOpen = 521, kDelete = 523,
                     kRename = 524, kSendFile = 525, kReplyList = 550, kDirectories = 590,
                     kOptions = 591, kUsers = 592, kDoorControl = 593, kReplyOptions = 594,
                     kTaglines = 595, kKeywords = 596, kBbsOptions = 598, kForward = 623;

}  // namespace tazlon::help
