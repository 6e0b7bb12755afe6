// The errno values of the file system. They are stored in replies and logs, so they are the same numbers on every
// platform: compare with these, not with the macros of <cerrno>, which differ from 35 upwards.
#pragma once

namespace fs {

constexpr int kNotPermitted = 1;
constexpr int kNoEntry = 2;
constexpr int kIoError = 5;
constexpr int kNoDevice = 6;
constexpr int kBadHandle = 9;
constexpr int kOutOfMemory = 12;
constexpr int kAccessDenied = 13;
constexpr int kBadAddress = 14;
constexpr int kBusy = 16;
constexpr int kExists = 17;
constexpr int kCrossVolume = 18;
constexpr int kNotADirectory = 20;
constexpr int kIsADirectory = 21;
constexpr int kInvalid = 22;
constexpr int kTooManyOpenFiles = 24;
constexpr int kTooLarge = 27;
constexpr int kNoSpace = 28;
constexpr int kReadOnly = 30;
constexpr int kTooManyLinks = 31;
constexpr int kOutOfRange = 34;
constexpr int kNotEmpty = 90;
constexpr int kNameTooLong = 91;
constexpr int kTimedOut = 116;
constexpr int kInconsistent = 10129;  // a structure on the medium contradicts itself

}  // namespace fs
