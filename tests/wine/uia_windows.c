/* Reads the shown top-level windows as a Windows screen reader does, over UI Automation, for the Windows build's tests
 * under Wine. */
#include <stdio.h>
#include <uiautomationclient.h>
#include <uiautomationcoreapi.h>
#include <windows.h>

/* UI Automation's client functions in uiautomationcore.dll, which MinGW-w64 declares none of
   and has no import library for. */
typedef HRESULT(WINAPI* NodeFromHandle)(HWND window, HUIANODE* node);
typedef HRESULT(WINAPI* GetPropertyValue)(HUIANODE node, PROPERTYID property, VARIANT* value);
typedef BOOL(WINAPI* NodeRelease)(HUIANODE node);

static NodeFromHandle node_from_handle;
static GetPropertyValue get_property_value;
static NodeRelease node_release;

/* A property's text in UTF-8 into text (size bytes), or "?" where the element gives none. */
static void string_property(HUIANODE node, PROPERTYID property, char* text, int size)
{
    VARIANT value;
    VariantInit(&value);
    lstrcpyA(text, "?");
    if (SUCCEEDED(get_property_value(node, property, &value)) && value.vt == VT_BSTR
        && !WideCharToMultiByte(CP_UTF8, 0, value.bstrVal, -1, text, size, NULL, NULL))
        lstrcpyA(text, "?");
    VariantClear(&value);
}

/* A number or truth property as a number, or -1 where the element gives none. */
static long number_property(HUIANODE node, PROPERTYID property)
{
    VARIANT value;
    long number = -1;
    VariantInit(&value);
    if (SUCCEEDED(get_property_value(node, property, &value))) {
        if (value.vt == VT_I4)
            number = value.lVal;
        else if (value.vt == VT_BOOL)
            number = value.boolVal != VARIANT_FALSE;
    }
    VariantClear(&value);
    return number;
}

/* One line a shown top-level window, its element's properties separated by tabs: the framework
   that provides it, its control type, whether it is enabled and has the keyboard focus, and its
   name, last. Only the window's own element is read: Wine's client deadlocks in a Qt program
   when it goes below it, as Qt's provider answers on the program's main thread. */
static BOOL CALLBACK print_window(HWND window, LPARAM unused)
{
    HUIANODE node;
    char framework[64];
    char name[1024];
    (void)unused;
    if (!IsWindowVisible(window) || FAILED(node_from_handle(window, &node)))
        return TRUE;
    string_property(node, UIA_FrameworkIdPropertyId, framework, sizeof framework);
    string_property(node, UIA_NamePropertyId, name, sizeof name);
    printf("%s\t%ld\t%ld\t%ld\t%s\n", framework, number_property(node, UIA_ControlTypePropertyId),
        number_property(node, UIA_IsEnabledPropertyId), number_property(node, UIA_HasKeyboardFocusPropertyId), name);
    node_release(node);
    return TRUE;
}

int main(void)
{
    HMODULE core = LoadLibraryW(L"uiautomationcore.dll");
    if (!core) {
        fprintf(stderr, "uia_windows: no uiautomationcore.dll\n");
        return 1;
    }
    node_from_handle = (NodeFromHandle)(void (*)(void))GetProcAddress(core, "UiaNodeFromHandle");
    get_property_value = (GetPropertyValue)(void (*)(void))GetProcAddress(core, "UiaGetPropertyValue");
    node_release = (NodeRelease)(void (*)(void))GetProcAddress(core, "UiaNodeRelease");
    if (!node_from_handle || !get_property_value || !node_release) {
        fprintf(stderr, "uia_windows: uiautomationcore.dll lacks the node functions\n");
        return 1;
    }
    if (FAILED(CoInitializeEx(NULL, COINIT_MULTITHREADED)))
        return 1;
    EnumWindows(print_window, 0);
    CoUninitialize();
    return fflush(stdout) == 0 ? 0 : 1;
}
