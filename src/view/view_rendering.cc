/*
 * Sends a bulletin to one renderer: Strip takes the raw bytes, the other modes play them into a
 * Panel first, and Terminal leaves the switch for the choice between plain text and colour.
 */
#include "view/view_rendering.h"

#include "view/bulletin_strip.h"
#include "view/html_render.h"
#include "view/panel.h"
#include "view/text_render.h"

namespace orbendale {

std::string RenderView(const ViewRequest& request, std::string_view bulletin) {
  switch (request.mode) {
    case ViewMode::Strip:
      return StripBulletin(bulletin);
    case ViewMode::Html:
      return RenderHtml(BuildPanel(bulletin), request.title);
    case ViewMode::Text:
      return RenderText(BuildPanel(bulletin));
    case ViewMode::Terminal:
      break;
  }
  if (!request.takesControlSequences) return RenderText(BuildPanel(bulletin));
  return RenderAnsi(BuildPanel(bulletin), request.depth);
}

}  // namespace orbendale
