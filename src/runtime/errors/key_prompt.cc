/*
 * Shows the prompt on its own line and returns only after AwaitFreshKey does, ending the line
 * then.
 */
#include "runtime/errors/key_prompt.h"

#include "runtime/errors/message_table.h"
#include "runtime/errors/write_direct.h"

namespace orbendale {

void KeyPrompt(Terminal& terminal) {
  WriteDirect(terminal, "\r\n");
  WriteDirect(terminal, *LookupMessage(MsgKeyPrompt));
  terminal.AwaitFreshKey();
  WriteDirect(terminal, "\r\n");
}

}  // namespace orbendale
