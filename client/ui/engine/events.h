// The engine's numbers that the client's handlers compare with: event groups, event codes, phases, states, control
// types and value kinds.
#pragma once

#include <cstdint>

// Event groups of a subscription.
inline constexpr std::uint32_t kHtmlGroupInitialization = 0x000;
inline constexpr std::uint32_t kHtmlGroupMouse = 0x001;
inline constexpr std::uint32_t kHtmlGroupKey = 0x002;
inline constexpr std::uint32_t kHtmlGroupFocus = 0x004;
inline constexpr std::uint32_t kHtmlGroupTimer = 0x010;
inline constexpr std::uint32_t kHtmlGroupDraw = 0x040;
inline constexpr std::uint32_t kHtmlGroupBehaviorEvent = 0x100;
inline constexpr std::uint32_t kHtmlGroupAll = 0x3FF;

inline constexpr std::uint32_t kHtmlInitDetach = 0;
inline constexpr std::uint32_t kHtmlInitAttach = 1;

// Phase bits added to an event code.
inline constexpr std::uint32_t kHtmlSinking = 0x8000;
inline constexpr std::uint32_t kHtmlHandled = 0x10000;

// Mouse events and buttons.
inline constexpr std::uint32_t kMouseMove = 2;
inline constexpr std::uint32_t kMouseUp = 3;
inline constexpr std::uint32_t kMouseDown = 4;
inline constexpr std::uint32_t kMouseDoubleClick = 5;
inline constexpr std::uint32_t kMainButton = 1;
inline constexpr std::uint32_t kSecondButton = 2;

// Key events and modifier bits.
inline constexpr std::uint32_t kKeyDown = 0;
inline constexpr std::uint32_t kKeyChar = 2;
inline constexpr std::uint32_t kKeyCtrl = 1;
inline constexpr std::uint32_t kKeyShift = 2;
inline constexpr std::uint32_t kKeyAlt = 4;

// Behaviour events.
inline constexpr std::uint32_t kButtonClick = 0;
inline constexpr std::uint32_t kButtonStateChanged = 2;
inline constexpr std::uint32_t kEditValueChanged = 4;
inline constexpr std::uint32_t kSelectSelectionChanged = 5;
inline constexpr std::uint32_t kElementCollapsed = 0x90;
inline constexpr std::uint32_t kElementExpanded = 0x91;

// Element states.
inline constexpr std::uint32_t kStateFocus = 0x08;
inline constexpr std::uint32_t kStateCurrent = 0x20;
inline constexpr std::uint32_t kStateChecked = 0x40;
inline constexpr std::uint32_t kStateDisabled = 0x80;
inline constexpr std::uint32_t kStateExpanded = 0x200;
inline constexpr std::uint32_t kStateCollapsed = 0x400;

// Control types and value kinds.
inline constexpr std::uint32_t kControlNone = 0;
inline constexpr std::uint32_t kControlUnknown = 1;
inline constexpr std::uint32_t kControlEdit = 2;
inline constexpr std::uint32_t kControlList = 7;
inline constexpr std::uint32_t kControlMultiList = 8;
inline constexpr std::uint32_t kControlTextArea = 10;
inline constexpr std::uint32_t kValueInteger = 2;
inline constexpr std::uint32_t kValueString = 4;

// Behaviour methods of text fields.
inline constexpr std::uint32_t kMethodGetText = 1;
inline constexpr std::uint32_t kMethodSetText = 2;
inline constexpr std::uint32_t kMethodGetSelection = 3;
inline constexpr std::uint32_t kMethodSetSelection = 4;

// Notifications of the engine's callback.
inline constexpr std::uint32_t kNotifyLoadData = 0xB01;
inline constexpr std::uint32_t kNotifyAttachBehavior = 0xB07;

inline constexpr std::uint32_t kDrawContent = 1;
inline constexpr std::uint32_t kDataImage = 1;
inline constexpr std::uint32_t kHtmlReplaceContent = 0;
inline constexpr std::uint32_t kLocationRootMarginBox = 0x31;
