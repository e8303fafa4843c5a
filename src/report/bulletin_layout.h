// The widths of the bulletin's 78-column panel, in characters. Each framed line is the left
// frame (3), the boxes and the right frame (3):
//
//   header  ┌─── Calls ───┐┌ Users ┐┌──...── % of Total Users ┐    inner 13, 7 and 46
//   row     │ label       ││ users ││ percent bar              │
//   bottom  └─────────────┘└───────┘└─────────...──────────────┘
//
// and the unframed title and credit lines are as wide as the frame.
#pragma once

#include <string_view>

namespace orbendale {

inline constexpr int kPanelWidth = 78;
inline constexpr int kFrameWidth = 3;  // on each side: three full blocks

inline constexpr int kCallsBoxWidth = 13;    // a range label
inline constexpr int kUsersBoxWidth = 7;     // "######" and a blank
inline constexpr int kPercentBoxWidth = 46;  // "####.##", a blank and the bar
inline constexpr int kBarWidth = kPercentBoxWidth - 8;

inline constexpr std::string_view kTitleText = " Pendravoltaskins ";
inline constexpr int kTitleRuleWidth = (kPanelWidth - 2 - static_cast<int>(kTitleText.size())) / 2;

inline constexpr int kCallsRuleWidth = 3;  // on each side of " Calls "
inline constexpr std::string_view kPercentHeading = " % of Total Users ";
inline constexpr int kPercentRuleWidth =
    kPercentBoxWidth - static_cast<int>(kPercentHeading.size());

// The credit bar's text: a blank at each end.
inline constexpr std::string_view kCreditText = " Dorvex v2.0 * Sample Board * +1 555 555 0100 ";
inline constexpr int kCreditRuleWidth =
    (kPanelWidth - 2 - static_cast<int>(kCreditText.size())) / 2;

inline constexpr int kAverageIndent = 24;

static_assert(kBarWidth == 38);
static_assert(kTitleRuleWidth == 29 && kPercentRuleWidth == 28 && kCreditRuleWidth == 15);
static_assert(kCreditText.size() == 46);
static_assert(2 * kFrameWidth + kCallsBoxWidth + kUsersBoxWidth + kPercentBoxWidth + 6 ==
              kPanelWidth);
static_assert(kCallsBoxWidth == 2 * kCallsRuleWidth + 7);

}  // namespace orbendale
