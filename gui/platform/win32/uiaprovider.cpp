// The UI Automation providers over the accessibility tree. UI Automation calls a provider on
// threads of its own; each call is carried to the windows' thread as a sent message, so that it
// reads the tree there, between two events, while the system waits for it (a thread waiting in a
// call of the system's still takes sent messages, which COM's own threading rules do not give
// here: Wine's provider thread then waits on the windows' thread and that thread on it).
// Actions are the tree's, run by the loop after the call has returned.
#include "gui/platform/win32/uiaprovider.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <string>
#include <type_traits>
#include <vector>

#include "gui/access/tracer.h"

namespace gui::win32 {

using access::Node;
using access::NodeId;

struct UiaAdapter::Shared {
  access::Tree* tree = nullptr;  // null once the adapter is gone: every element is then gone too
  std::function<void()> wake;
  std::atomic<HWND> window{nullptr};  // takes kRunMessage on the windows' thread; read on any
  DWORD thread = 0;
  std::mutex lock;        // guards providers: a provider's last Release may come on any thread
  std::map<NodeId, ElementProvider*> providers;  // each element's one provider, while it lives
  LRESULT(WINAPI* returnProvider)(HWND, WPARAM, LPARAM, IRawElementProviderSimple*) = nullptr;
  HRESULT(WINAPI* hostProvider)(HWND, IRawElementProviderSimple**) = nullptr;
  HRESULT(WINAPI* raiseEvent)(IRawElementProviderSimple*, EVENTID) = nullptr;
  HRESULT(WINAPI* raiseProperty)(IRawElementProviderSimple*, PROPERTYID, VARIANT, VARIANT) = nullptr;
  BOOL(WINAPI* clientsListening)() = nullptr;
  HRESULT(WINAPI* disconnect)(IRawElementProviderSimple*) = nullptr;  // Windows 8 and later

  Node* Find(NodeId id) const { return tree ? tree->Find(id) : nullptr; }
  // Runs `f` on the windows' thread and returns when it has run; not at all once the window is gone.
  void OnWindowsThread(const std::function<void()>& f) {
    if (GetCurrentThreadId() == thread) f();
    else if (HWND to = window.load()) SendMessageW(to, kRunMessage, 0, reinterpret_cast<LPARAM>(&f));
  }
  // Actions wait for the loop; the backend's wait is told to return for them.
  void AfterAction() {
    if (tree && tree->HasPending() && wake) wake();
  }
};

namespace {

BSTR Bstr(const std::wstring& s) { return SysAllocStringLen(s.data(), UINT(s.size())); }

std::wstring Wide(const std::string& utf8) { return Widen(utf8); }

void SetBool(VARIANT* v, bool b) {
  v->vt = VT_BOOL;
  v->boolVal = b ? VARIANT_TRUE : VARIANT_FALSE;
}

void SetString(VARIANT* v, const std::wstring& s) {
  v->vt = VT_BSTR;
  v->bstrVal = Bstr(s);
}

CONTROLTYPEID ControlType(access::Role role) {
  using access::Role;
  switch (role) {
    case Role::Dialog:
    case Role::Window: return uia::kWindow;
    case Role::Menu: return uia::kMenu;
    case Role::MenuItem: return uia::kMenuItem;
    case Role::Separator: return uia::kSeparator;
    case Role::PushButton: return uia::kButton;
    case Role::Text: return uia::kEdit;
    case Role::Label: return uia::kText;
    case Role::Image: return uia::kImage;
    case Role::Application:
    case Role::Panel: break;
  }
  return uia::kPane;
}

bool Offers(const access::Description& d, access::Action action) {
  return std::find(d.actions.begin(), d.actions.end(), action) != d.actions.end();
}

// The text as an edit control gives it: lines end in CR LF on Windows.
std::wstring TextValue(const access::Description& d) {
  std::wstring out;
  for (wchar_t c : Wide(d.text)) {
    if (c == L'\n') out += L'\r';
    out += c;
  }
  return out;
}

}  // namespace

ElementProvider* Acquire(const std::shared_ptr<UiaAdapter::Shared>& shared, Node& node);

class ElementProvider final : public IRawElementProviderSimple,
                              public IRawElementProviderFragment,
                              public IRawElementProviderFragmentRoot,
                              public uia::IInvokeProvider,
                              public uia::IValueProvider {
 public:
  ElementProvider(std::shared_ptr<UiaAdapter::Shared> shared, NodeId node, bool window)
      : shared_(std::move(shared)), id_(node), window_(window) {}

  // IUnknown
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (riid == __uuidof(IUnknown) || riid == __uuidof(IRawElementProviderSimple))
      *out = static_cast<IRawElementProviderSimple*>(this);
    else if (riid == __uuidof(IRawElementProviderFragment))
      *out = static_cast<IRawElementProviderFragment*>(this);
    else if (riid == __uuidof(IRawElementProviderFragmentRoot) && window_)
      *out = static_cast<IRawElementProviderFragmentRoot*>(this);
    // The patterns are this object too; GetPatternProvider says which apply to the element.
    else if (riid == __uuidof(uia::IInvokeProvider))
      *out = static_cast<uia::IInvokeProvider*>(this);
    else if (riid == __uuidof(uia::IValueProvider))
      *out = static_cast<uia::IValueProvider*>(this);
    else
      return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ULONG(InterlockedIncrement(&refs_)); }
  ULONG STDMETHODCALLTYPE Release() override {
    std::shared_ptr<UiaAdapter::Shared> shared = shared_;  // the lock must outlive this object
    std::lock_guard<std::mutex> hold(shared->lock);
    LONG left = InterlockedDecrement(&refs_);
    if (left == 0) {
      auto it = shared->providers.find(id_);
      if (it != shared->providers.end() && it->second == this) shared->providers.erase(it);
      delete this;
    }
    return ULONG(left);
  }
  // The element's node is going: from now on the element is gone, whatever the tree still says.
  void Cut() { cut_ = true; }

  // IRawElementProviderSimple
  HRESULT STDMETHODCALLTYPE get_ProviderOptions(enum ProviderOptions* out) override {
    if (!out) return E_POINTER;
    *out = ProviderOptions_ServerSideProvider;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetPatternProvider(PATTERNID pattern, IUnknown** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    return Call([&](Node& n) {
      access::Description d = n.Describe();
      if (pattern == UIA_InvokePatternId && Offers(d, access::Action::Press))
        *out = static_cast<uia::IInvokeProvider*>(this);
      else if (pattern == UIA_ValuePatternId && d.role == access::Role::Text)
        *out = static_cast<uia::IValueProvider*>(this);
      if (*out) AddRef();
      return S_OK;
    });
  }
  HRESULT STDMETHODCALLTYPE GetPropertyValue(PROPERTYID property, VARIANT* out) override {
    if (!out) return E_POINTER;
    VariantInit(out);
    return Call([&](Node& n) {
      access::Description d = n.Describe();
      bool text = d.role == access::Role::Text;
      switch (property) {
        case UIA_ControlTypePropertyId:
          out->vt = VT_I4;
          out->lVal = ControlType(d.role);
          break;
        case UIA_NamePropertyId: SetString(out, Wide(d.name)); break;
        case UIA_FullDescriptionPropertyId:
        case UIA_HelpTextPropertyId:
          // A notice's message: read out after the name, as a message box's text is.
          if (!d.description.empty()) SetString(out, Wide(d.description));
          break;
        case UIA_AutomationIdPropertyId: SetString(out, Wide(access::NodeName(n))); break;
        case UIA_IsDialogPropertyId: SetBool(out, d.role == access::Role::Dialog); break;
        case UIA_IsKeyboardFocusablePropertyId: SetBool(out, d.states & access::Focusable); break;
        case UIA_HasKeyboardFocusPropertyId: SetBool(out, d.states & access::Focused); break;
        case UIA_IsEnabledPropertyId: SetBool(out, d.states & access::Enabled); break;
        case UIA_IsOffscreenPropertyId: SetBool(out, !(d.states & access::Showing)); break;
        case UIA_IsInvokePatternAvailablePropertyId: SetBool(out, Offers(d, access::Action::Press)); break;
        case UIA_IsValuePatternAvailablePropertyId: SetBool(out, text); break;
        case UIA_ValueValuePropertyId:
          if (text) SetString(out, TextValue(d));
          break;
        case UIA_ValueIsReadOnlyPropertyId:
          if (text) SetBool(out, d.states & access::ReadOnly);
          break;
        case UIA_WindowIsModalPropertyId:
          if (window_) SetBool(out, d.states & access::Modal);
          break;
        default:
          break;  // VT_EMPTY: the system's default for the property
      }
      return S_OK;
    });
  }
  HRESULT STDMETHODCALLTYPE get_HostRawElementProvider(IRawElementProviderSimple** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    // A window's element stands on its HWND, which the system describes (process, handle, frame).
    if (!window_) return S_OK;
    HWND hwnd = nullptr;
    HRESULT hr = Call([&](Node& n) {
      hwnd = HWND(n.NativeWindow());
      return S_OK;
    });
    if (FAILED(hr) || !hwnd || !shared_->hostProvider) return hr;
    return shared_->hostProvider(hwnd, out);
  }

  // IRawElementProviderFragment
  HRESULT STDMETHODCALLTYPE Navigate(enum NavigateDirection direction, IRawElementProviderFragment** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    return Call([&](Node& n) {
      Node* target = nullptr;
      if (direction == NavigateDirection_FirstChild || direction == NavigateDirection_LastChild) {
        std::vector<Node*> children = n.Children();
        if (!children.empty()) target = direction == NavigateDirection_FirstChild ? children.front() : children.back();
      } else if (!window_ && n.Parent()) {
        // Around a window's element is the desktop's, which the system gives through the HWND.
        if (direction == NavigateDirection_Parent) {
          target = n.Parent();
        } else {
          std::vector<Node*> siblings = n.Parent()->Children();
          auto at = std::find(siblings.begin(), siblings.end(), &n);
          if (at != siblings.end()) {
            if (direction == NavigateDirection_NextSibling && at + 1 != siblings.end()) target = *(at + 1);
            if (direction == NavigateDirection_PreviousSibling && at != siblings.begin()) target = *(at - 1);
          }
        }
      }
      if (target) *out = Acquire(shared_, *target);
      return S_OK;
    });
  }
  HRESULT STDMETHODCALLTYPE GetRuntimeId(SAFEARRAY** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (window_) return S_OK;  // the HWND's own
    // Unique within the window: the marker asks the system to put the window's part first.
    int parts[2] = {uia::kAppendRuntimeId, int(id_ & 0x7FFFFFFF)};
    SAFEARRAY* array = SafeArrayCreateVector(VT_I4, 0, 2);
    if (!array) return E_OUTOFMEMORY;
    for (LONG i = 0; i < 2; ++i) SafeArrayPutElement(array, &i, &parts[i]);
    *out = array;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_BoundingRectangle(struct UiaRect* out) override {
    if (!out) return E_POINTER;
    *out = {};
    return Call([&](Node& n) {
      if (n.Describe().states & access::Showing) {
        TRect r = n.ScreenBounds();
        *out = {double(r.Left), double(r.Top), double(r.Width()), double(r.Height())};
      }
      return S_OK;
    });
  }
  HRESULT STDMETHODCALLTYPE GetEmbeddedFragmentRoots(SAFEARRAY** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SetFocus() override {
    return Call([&](Node& n) {
      if (!n.GrabFocus()) return uia::kElementNotEnabled;
      shared_->AfterAction();
      return S_OK;
    });
  }
  HRESULT STDMETHODCALLTYPE get_FragmentRoot(IRawElementProviderFragmentRoot** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    return Call([&](Node& n) {
      if (Node* window = n.Window()) *out = static_cast<IRawElementProviderFragmentRoot*>(Acquire(shared_, *window));
      return S_OK;
    });
  }

  // IRawElementProviderFragmentRoot
  HRESULT STDMETHODCALLTYPE ElementProviderFromPoint(double x, double y, IRawElementProviderFragment** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    return Call([&](Node& n) {
      // The deepest shown element under the point; the window's own where none of its controls is.
      Node* at = &n;
      for (bool deeper = true; deeper;) {
        deeper = false;
        for (Node* child : at->Children()) {
          TRect r = child->ScreenBounds();
          if ((child->Describe().states & access::Showing) && x >= r.Left && x < r.Right && y >= r.Top &&
              y < r.Bottom) {
            at = child;
            deeper = true;
            break;
          }
        }
      }
      *out = Acquire(shared_, *at);
      return S_OK;
    });
  }
  HRESULT STDMETHODCALLTYPE GetFocus(IRawElementProviderFragment** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    return Call([&](Node& n) {
      // The focus inside this window, not the window itself.
      Node* focus = shared_->tree->Focus();
      if (focus && focus != &n && focus->Window() == &n) *out = Acquire(shared_, *focus);
      return S_OK;
    });
  }

  // IInvokeProvider: the press waits for the loop; the call returns at once, as it must.
  HRESULT STDMETHODCALLTYPE Invoke() override {
    return Call([&](Node& n) {
      if (!n.DoAction(access::Action::Press)) return uia::kElementNotEnabled;
      shared_->AfterAction();
      return S_OK;
    });
  }

  // IValueProvider
  HRESULT STDMETHODCALLTYPE SetValue(LPCWSTR) override {
    return Call([](Node&) { return uia::kElementNotEnabled; });  // read-only text
  }
  HRESULT STDMETHODCALLTYPE get_Value(BSTR* out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    return Call([&](Node& n) {
      *out = Bstr(TextValue(n.Describe()));
      return S_OK;
    });
  }
  HRESULT STDMETHODCALLTYPE get_IsReadOnly(BOOL* out) override {
    if (!out) return E_POINTER;
    return Call([&](Node& n) {
      *out = (n.Describe().states & access::ReadOnly) != 0;
      return S_OK;
    });
  }

 private:
  // `body` with this element's node, on the windows' thread; the element is gone when it has no
  // node there (or no such thread any more).
  template <class F>
  HRESULT Call(F&& body) {
    HRESULT hr = uia::kElementNotAvailable;
    shared_->OnWindowsThread([&] {
      if (Node* n = cut_ ? nullptr : shared_->Find(id_)) hr = body(*n);
    });
    return hr;
  }

  std::shared_ptr<UiaAdapter::Shared> shared_;
  NodeId id_;
  bool window_;  // a window's element: the fragment root of its controls
  std::atomic<bool> cut_{false};
  LONG refs_ = 1;
};

// On the windows' thread only: the tree is read there.
ElementProvider* Acquire(const std::shared_ptr<UiaAdapter::Shared>& shared, Node& node) {
  std::lock_guard<std::mutex> hold(shared->lock);
  auto it = shared->providers.find(node.Id());
  if (it != shared->providers.end()) {
    it->second->AddRef();
    return it->second;
  }
  auto* p = new ElementProvider(shared, node.Id(), node.NativeWindow() != 0);  // the caller's reference
  shared->providers[node.Id()] = p;
  return p;
}

UiaAdapter::UiaAdapter(access::TreeSource& source, HWND window, std::function<void()> wake)
    : source_(source), shared_(std::make_shared<Shared>()) {
  shared_->wake = std::move(wake);
  shared_->window = window;
  shared_->thread = GetWindowThreadProcessId(window, nullptr);
}

void UiaAdapter::RunSent(LPARAM lParam) { (*reinterpret_cast<const std::function<void()>*>(lParam))(); }

UiaAdapter::~UiaAdapter() {
  if (shared_->tree) {
    shared_->tree->SetSink(nullptr);
    // Clients that still hold providers are told the elements are gone.
    if (shared_->disconnect) {
      std::vector<ElementProvider*> held;
      {
        std::lock_guard<std::mutex> hold(shared_->lock);
        for (auto& [id, p] : shared_->providers) {
          p->AddRef();
          held.push_back(p);
        }
      }
      for (ElementProvider* p : held) {
        shared_->disconnect(static_cast<IRawElementProviderSimple*>(p));
        p->Release();
      }
    }
  }
  // From now on a client's call finds every element gone, and nothing is sent to the window.
  shared_->tree = nullptr;
  shared_->window = nullptr;
  shared_->wake = nullptr;
  // The library stays loaded: a client may still call a provider through it until the process ends.
}

bool UiaAdapter::Start() {
  if (library_) return true;
  HMODULE lib = LoadLibraryW(L"uiautomationcore.dll");
  if (!lib) return false;
  auto find = [lib](auto& fn, const char* name) {
    fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(reinterpret_cast<void*>(GetProcAddress(lib, name)));
  };
  find(shared_->returnProvider, "UiaReturnRawElementProvider");
  find(shared_->hostProvider, "UiaHostProviderFromHwnd");
  find(shared_->raiseEvent, "UiaRaiseAutomationEvent");
  find(shared_->raiseProperty, "UiaRaiseAutomationPropertyChangedEvent");
  find(shared_->clientsListening, "UiaClientsAreListening");
  find(shared_->disconnect, "UiaDisconnectProvider");
  if (!shared_->returnProvider) {
    FreeLibrary(lib);
    return false;
  }
  library_ = lib;
  shared_->tree = &source_.AccessTree();
  shared_->tree->SetSink(this);
  return true;
}

IRawElementProviderSimple* UiaAdapter::ProviderOf(HWND hwnd) {
  IRawElementProviderSimple* provider = nullptr;
  shared_->OnWindowsThread([&] {
    if (!Start()) return;
    for (Node* n : shared_->tree->Root().Children())
      if (HWND(n->NativeWindow()) == hwnd) provider = Acquire(shared_, *n);
  });
  return provider;
}

LRESULT UiaAdapter::Answer(HWND hwnd, WPARAM wParam, LPARAM lParam, bool& handled) {
  handled = false;
  if (LONG(lParam) != uia::kRootObjectId) return 0;
  IRawElementProviderSimple* p = ProviderOf(hwnd);
  if (!p) return 0;
  LRESULT result = shared_->returnProvider(hwnd, wParam, lParam, p);
  p->Release();
  handled = true;
  return result;
}

void UiaAdapter::Raise(Node& node, EVENTID event) {
  if (!shared_->raiseEvent || (shared_->clientsListening && !shared_->clientsListening())) return;
  ElementProvider* p = Acquire(shared_, node);
  shared_->raiseEvent(static_cast<IRawElementProviderSimple*>(p), event);
  p->Release();
}

void UiaAdapter::RaiseProperty(Node& node, PROPERTYID property, bool was, bool now) {
  if (!shared_->raiseProperty || (shared_->clientsListening && !shared_->clientsListening())) return;
  VARIANT before, after;
  VariantInit(&before);
  VariantInit(&after);
  SetBool(&before, was);
  SetBool(&after, now);
  ElementProvider* p = Acquire(shared_, node);
  shared_->raiseProperty(static_cast<IRawElementProviderSimple*>(p), property, before, after);
  p->Release();
}

void UiaAdapter::FocusMoved(Node& node) { Raise(node, uia::kFocusChanged); }
void UiaAdapter::WindowShown(Node& window) { Raise(window, uia::kWindowOpened); }
void UiaAdapter::WindowHidden(Node& window) { Raise(window, uia::kWindowClosed); }
// A message box is announced as an alert besides its opening: screen readers read those out.
void UiaAdapter::NoticeOpened(Node& window) { Raise(window, uia::kSystemAlert); }

void UiaAdapter::StateChanged(Node& node, access::State state, bool on) {
  if (state == access::Showing) RaiseProperty(node, UIA_IsOffscreenPropertyId, on, !on);
  if (state == access::Enabled) RaiseProperty(node, UIA_IsEnabledPropertyId, !on, on);
}

void UiaAdapter::NameChanged(Node& node) {
  if (!shared_->raiseProperty || (shared_->clientsListening && !shared_->clientsListening())) return;
  VARIANT before, after;
  VariantInit(&before);
  VariantInit(&after);
  after.vt = VT_BSTR;
  after.bstrVal = Bstr(Wide(node.Describe().name));
  ElementProvider* p = Acquire(shared_, node);
  shared_->raiseProperty(static_cast<IRawElementProviderSimple*>(p), UIA_NamePropertyId, before, after);
  p->Release();
  VariantClear(&after);
}

void UiaAdapter::NodeRemoved(Node& node) {
  // Its provider stays with the clients that hold it, answering that the element is gone; the
  // system is told to let go of it where it can be.
  ElementProvider* p = nullptr;
  {
    std::lock_guard<std::mutex> hold(shared_->lock);
    auto it = shared_->providers.find(node.Id());
    if (it == shared_->providers.end()) return;
    p = it->second;
    p->AddRef();
  }
  p->Cut();
  if (shared_->disconnect) shared_->disconnect(static_cast<IRawElementProviderSimple*>(p));
  p->Release();
}

}  // namespace gui::win32
