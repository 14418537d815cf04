#pragma once
// What UI Automation's providers need beyond mingw-w64's headers, which declare the element
// interfaces but not the pattern interfaces nor the control type and event numbers, whose
// declarations of the library's functions do not compile as C++ (a parameter named `new`), and
// which come with no import library for uiautomationcore.dll: the two pattern interfaces Vindara's
// controls offer, as the platform defines them (method order is the interface), and the numbers.
#include "gui/platform/win32/win32backend.h"

#include <ole2.h>
#include <uiautomationclient.h>
#include <uiautomationcore.h>

namespace gui::win32::uia {

// IInvokeProvider: a control with one action and no state kept, a push button.
struct IInvokeProvider : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE Invoke() = 0;
};

// IValueProvider: a control whose content is one string, here the read-only intro text.
struct IValueProvider : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE SetValue(LPCWSTR value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Value(BSTR* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_IsReadOnly(BOOL* readOnly) = 0;
};

constexpr LONG kRootObjectId = -25;   // WM_GETOBJECT's object id for UI Automation
constexpr int kAppendRuntimeId = 3;   // a runtime id's first part: the window's id goes before it
constexpr HRESULT kElementNotEnabled = HRESULT(0x80040200), kElementNotAvailable = HRESULT(0x80040201);

constexpr CONTROLTYPEID kButton = 50000, kEdit = 50004, kImage = 50006, kMenu = 50009, kMenuItem = 50011,
                        kText = 50020, kWindow = 50032, kPane = 50033, kSeparator = 50038;
constexpr EVENTID kFocusChanged = 20005, kWindowOpened = 20016, kWindowClosed = 20017, kSystemAlert = 20023;

}  // namespace gui::win32::uia

// The interfaces' identities for __uuidof and QueryInterface.
__CRT_UUID_DECL(gui::win32::uia::IInvokeProvider, 0x54fcb24b, 0xe18e, 0x47a2, 0xb4, 0xd3, 0xec, 0xcb, 0xe7, 0x75,
                0x99, 0xa2)
__CRT_UUID_DECL(gui::win32::uia::IValueProvider, 0xc7935180, 0x6fb3, 0x4201, 0xb1, 0x74, 0x7d, 0xf7, 0x3a, 0xdb,
                0xf6, 0x4a)
