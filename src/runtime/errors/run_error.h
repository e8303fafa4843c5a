// Run-time errors: every failure of the run is a RunError, raised through RaiseRunError and
// taken in one place by the run driver's error trap.
#pragma once

#include <cstdint>
#include <exception>

namespace orbendale {

// Error numbers of ordinary errors (class byte 0) and identifiers of the fatal errors.
enum ErrorCode : std::uint16_t {
  IllegalFunctionCall = 5,
  Overflow = 6,
  OutOfMemory = 7,
  DivisionByZero = 11,
  TypeMismatch = 13,
  OutOfStringSpace = 14,
  DeviceTimeout = 24,
  DeviceFault = 25,
  OutOfPaper = 27,
  BadFileNameOrNumber = 52,
  FileNotFound = 53,
  BadFileMode = 54,
  FileAlreadyOpen = 55,
  DeviceIoError = 57,
  DiskFull = 61,
  InputPastEndOfFile = 62,
  BadFileName = 64,
  TooManyFiles = 67,
  DeviceUnavailable = 68,
  PermissionDenied = 70,
  DiskNotReady = 71,
  DiskMediaError = 72,
  PathFileAccessError = 75,
  PathNotFound = 76,
  StringSpaceCorrupt = 0x9000,
  OutOfStackSpace = 0x9007,
};

// Where the failing step lies: the unit (phase of the run) and the step within it. Shown only
// in a fatal report, so that a sysop's report tells where the run stopped.
struct StepLocation {
  std::uint16_t unit = 0;
  std::uint16_t position = 0;
};

class RunError : public std::exception {
 public:
  RunError(std::uint16_t id, StepLocation where) noexcept : id_(id), where_(where) {}

  // The 16-bit message identifier: high byte the class, low byte the number.
  std::uint16_t id() const noexcept { return id_; }
  std::uint8_t number() const noexcept { return static_cast<std::uint8_t>(id_ & 0xFF); }
  std::uint8_t errorClass() const noexcept { return static_cast<std::uint8_t>(id_ >> 8); }
  // Ordinary errors are the ones the error trap takes.
  bool IsOrdinary() const noexcept { return errorClass() == 0; }
  StepLocation where() const noexcept { return where_; }
  const char* what() const noexcept override { return "run-time error"; }

 private:
  std::uint16_t id_;
  StepLocation where_;
};

// Raises the error with the current step as its location. Never returns.
[[noreturn]] void RaiseRunError(std::uint16_t id);

// Names the step now running; RaiseRunError records it. A StepMark restores the previous
// step when it goes out of scope.
void SetCurrentStep(StepLocation step) noexcept;
StepLocation CurrentStep() noexcept;

class StepMark {
 public:
  explicit StepMark(StepLocation step) noexcept : saved_(CurrentStep()) { SetCurrentStep(step); }
  StepMark(std::uint16_t unit, std::uint16_t position) noexcept
      : StepMark(StepLocation{unit, position}) {}
  ~StepMark() { SetCurrentStep(saved_); }
  StepMark(const StepMark&) = delete;
  StepMark& operator=(const StepMark&) = delete;

 private:
  StepLocation saved_;
};

}  // namespace orbendale
