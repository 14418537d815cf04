// The real program on the Win32 backend, its UI Automation provider called directly from another
// thread of the process, as UI Automation's own threads call it: the patterns that Wine 8's
// client calls do not reach (the memo's value, the button's Invoke), the fragment root's focus
// and hit test, and the elements gone once the program has ended. wine.automation reads the same
// tree across processes through the client calls Wine has.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>

#include "app/startup.h"
#include "gui/platform/win32/uiaprovider.h"
#include "tests/windows/reference.h"
#include "tests/windows/screen.h"

namespace {

using gui::win32::uia::IInvokeProvider;
using gui::win32::uia::IValueProvider;

HWND ShownWindow(const wchar_t* title) {
  HWND hwnd = FindWindowW(L"VindaraWindow", title);
  return hwnd && IsWindowVisible(hwnd) ? hwnd : nullptr;
}

// Holds one COM reference and lets it go.
template <class T>
struct Ref {
  T* p = nullptr;
  Ref() = default;
  explicit Ref(T* q) : p(q) {}
  Ref(const Ref&) = delete;
  Ref& operator=(const Ref&) = delete;
  ~Ref() {
    if (p) p->Release();
  }
  T* operator->() const { return p; }
  explicit operator bool() const { return p != nullptr; }
};

template <class T>
Ref<T> As(IUnknown* from) {
  T* out = nullptr;
  if (from) from->QueryInterface(__uuidof(T), reinterpret_cast<void**>(&out));
  return Ref<T>(out);
}

std::wstring Text(IRawElementProviderSimple* e, PROPERTYID id) {
  VARIANT v;
  VariantInit(&v);
  std::wstring out = SUCCEEDED(e->GetPropertyValue(id, &v)) && v.vt == VT_BSTR ? v.bstrVal : L"(none)";
  VariantClear(&v);
  return out;
}

long Number(IRawElementProviderSimple* e, PROPERTYID id) {
  VARIANT v;
  VariantInit(&v);
  long out = SUCCEEDED(e->GetPropertyValue(id, &v)) && v.vt == VT_I4 ? v.lVal : -1;
  VariantClear(&v);
  return out;
}

Ref<IRawElementProviderFragment> Go(IRawElementProviderFragment* from, NavigateDirection direction) {
  IRawElementProviderFragment* out = nullptr;
  from->Navigate(direction, &out);
  return Ref<IRawElementProviderFragment>(out);
}

bool HasPattern(IRawElementProviderSimple* e, PATTERNID pattern) {
  IUnknown* p = nullptr;
  if (FAILED(e->GetPatternProvider(pattern, &p)) || !p) return false;
  p->Release();
  return true;
}

std::wstring Wide(const std::string& utf8) { return gui::win32::Widen(utf8); }

TEST(UiaProvider, TheIntroWindowThroughTheProvidersInterfacesAndItsButtonStartsTheSequence) {
  const std::wstring introText = Wide(IntroMemoText());  // before the program runs: it uses the headless one
  auto owned = gui::CreateWin32Backend();
  auto* backend = static_cast<gui::win32::Win32Backend*>(owned.get());
  IRawElementProviderSimple* kept = nullptr;  // held past the program's end

  std::thread client([&] {
    // However the checks go, the task bar's Close ends the program at the end.
    struct EndProgram {
      HWND app;
      ~EndProgram() { PostMessageW(app, WM_CLOSE, 0, 0); }
    } end{backend->AppWindow()};
    HWND intro = nullptr;
    ASSERT_TRUE(WaitFor([&] { return (intro = ShownWindow(L"Vindara 1.0")) != nullptr; })) << "no intro window";
    ASSERT_NE(backend->Automation(), nullptr);
    Ref<IRawElementProviderSimple> window(backend->Automation()->ProviderOf(intro));
    ASSERT_TRUE(window);
    EXPECT_EQ(Text(window.p, UIA_NamePropertyId), L"Vindara 1.0");
    EXPECT_EQ(Number(window.p, UIA_ControlTypePropertyId), gui::win32::uia::kWindow);

    Ref<IRawElementProviderFragment> root = As<IRawElementProviderFragment>(window.p);
    Ref<IRawElementProviderFragment> memo = Go(root.p, NavigateDirection_FirstChild);
    ASSERT_TRUE(memo);
    Ref<IRawElementProviderFragment> button = Go(memo.p, NavigateDirection_NextSibling);
    ASSERT_TRUE(button);
    Ref<IRawElementProviderSimple> memoElement = As<IRawElementProviderSimple>(memo.p);
    Ref<IRawElementProviderSimple> buttonElement = As<IRawElementProviderSimple>(button.p);
    EXPECT_FALSE(Go(button.p, NavigateDirection_NextSibling)) << "only the memo and the button";
    EXPECT_FALSE(Go(memo.p, NavigateDirection_PreviousSibling));
    {
      Ref<IRawElementProviderFragment> up = Go(button.p, NavigateDirection_Parent);
      EXPECT_EQ(As<IUnknown>(up.p).p, As<IUnknown>(window.p).p) << "the button's parent is the window's element";
    }

    // Which element offers which pattern.
    struct PatternCase {
      IRawElementProviderSimple* element;
      const char* what;
      PATTERNID pattern;
      bool offered;
    } patterns[] = {
        {memoElement.p, "memo value", UIA_ValuePatternId, true},
        {memoElement.p, "memo invoke", UIA_InvokePatternId, false},
        {buttonElement.p, "button invoke", UIA_InvokePatternId, true},
        {buttonElement.p, "button value", UIA_ValuePatternId, false},
        {window.p, "window invoke", UIA_InvokePatternId, false},
    };
    for (const PatternCase& c : patterns) EXPECT_EQ(HasPattern(c.element, c.pattern), c.offered) << c.what;

    // The memo's text, as an edit control gives it, read-only.
    IUnknown* pattern = nullptr;
    ASSERT_HRESULT_SUCCEEDED(memoElement->GetPatternProvider(UIA_ValuePatternId, &pattern));
    Ref<IValueProvider> value = As<IValueProvider>(pattern);
    pattern->Release();
    ASSERT_TRUE(value);
    BSTR text = nullptr;
    ASSERT_HRESULT_SUCCEEDED(value->get_Value(&text));
    EXPECT_EQ(std::wstring(text, SysStringLen(text)), introText);
    SysFreeString(text);
    BOOL readOnly = FALSE;
    EXPECT_HRESULT_SUCCEEDED(value->get_IsReadOnly(&readOnly));
    EXPECT_TRUE(readOnly);
    EXPECT_HRESULT_FAILED(value->SetValue(L"hej"));

    // The fragment root: the focus is on the memo at start, and the button is where it is drawn.
    Ref<IRawElementProviderFragmentRoot> fragmentRoot = As<IRawElementProviderFragmentRoot>(window.p);
    ASSERT_TRUE(fragmentRoot);
    EXPECT_FALSE(As<IRawElementProviderFragmentRoot>(memo.p)) << "only a window's element is a root";
    IRawElementProviderFragment* focus = nullptr;
    ASSERT_HRESULT_SUCCEEDED(fragmentRoot->GetFocus(&focus));
    Ref<IRawElementProviderFragment> focused(focus);
    EXPECT_EQ(As<IUnknown>(focused.p).p, As<IUnknown>(memo.p).p) << "the memo has the focus at start";
    UiaRect r{};
    ASSERT_HRESULT_SUCCEEDED(button->get_BoundingRectangle(&r));
    POINT origin{0, 264};
    ClientToScreen(intro, &origin);
    EXPECT_EQ(r.left, origin.x);
    EXPECT_EQ(r.top, origin.y);
    EXPECT_EQ(r.width, 337);
    EXPECT_EQ(r.height, 25);
    IRawElementProviderFragment* hit = nullptr;
    ASSERT_HRESULT_SUCCEEDED(fragmentRoot->ElementProviderFromPoint(r.left + 100, r.top + 10, &hit));
    Ref<IRawElementProviderFragment> hitRef(hit);
    EXPECT_EQ(As<IUnknown>(hit).p, As<IUnknown>(button.p).p);

    // Invoke returns at once; the loop presses the button: the intro window goes, the steps come.
    ASSERT_HRESULT_SUCCEEDED(buttonElement->GetPatternProvider(UIA_InvokePatternId, &pattern));
    Ref<IInvokeProvider> invoke = As<IInvokeProvider>(pattern);
    pattern->Release();
    ASSERT_TRUE(invoke);
    EXPECT_HRESULT_SUCCEEDED(invoke->Invoke());
    EXPECT_TRUE(WaitFor([] { return ShownWindow(L"Form2") && !ShownWindow(L"Vindara 1.0"); }))
        << "the button's Invoke did not start the sequence";
    // A hidden window's button cannot be pressed.
    EXPECT_HRESULT_FAILED(invoke->Invoke());

    kept = buttonElement.p;
    kept->AddRef();
  });
  int code = vindara::RunVindara(*backend);
  client.join();
  EXPECT_EQ(code, 0);
  ASSERT_NE(kept, nullptr);
  VARIANT v;
  VariantInit(&v);
  EXPECT_EQ(kept->GetPropertyValue(UIA_NamePropertyId, &v), gui::win32::uia::kElementNotAvailable)
      << "an element of the ended program";
  kept->Release();
}

}  // namespace
