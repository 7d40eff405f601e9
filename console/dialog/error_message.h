// Error codes of the command library, the object model and the remote
// service as catalog messages.
#pragma once

#include <cstdint>
#include <string>

// The status name of a controller status (the low 16 bits, signed).
const char* ControllerStatusName(int16_t status);
// The message that ShowErrorCode shows for a code.
std::string ErrorCodeText(uint32_t code);
// Shows the code's message in an information box and waits for any key (an
// error inside a change once the change holds nothing, change_holds.h); a
// lost remote connection is said at once and leads back to the choice of
// machine.
void ShowErrorCode(uint32_t code);
// Whether the code is the service's refusal of a change on a read-only connection.
bool IsReadOnlyRefusal(uint32_t code);
// The message for a refused change: the read-only message when the refusal
// is the service's read-only status, else the message of `key`.
const char* RefusalText(uint32_t code, const char* key);
// Shows RefusalText in a message box (error colours when `error`) and waits
// for any key, as ShowErrorCode shows its message.
void ShowRefusal(uint32_t code, const char* key, int error = 1);
