/*
 * Takes the prompt's text from the message table and holds the caller until a fresh key arrives.
 */
#include "services/errors/key_prompt.h"

#include "services/errors/message_table.h"
#include "services/errors/write_direct.h"

namespace orbendale {

void KeyPrompt(Terminal& terminal) {
  WriteDirect(terminal, "\r\n");
  WriteDirect(terminal, *LookupMessage(MsgKeyPrompt));
  terminal.AwaitFreshKey();
  WriteDirect(terminal, "\r\n");
}

}  // namespace orbendale
