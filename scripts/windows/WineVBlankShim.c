/* Linked only into Windows builds that run under wine (REFLASHOR_WINE_VBLANK_SHIM).

   JUCE 7.0.5 on Windows collects repaints and sends them when a DXGI output
   reports a vertical blank (IDXGIOutput::WaitForVBlank, on a thread per
   monitor). Wine 8.0's WaitForVBlank is a stub answering E_NOTIMPL, so a JUCE
   window never repaints after its first paint there. At start-up this asks one
   output whether the wait works; only if it answers E_NOTIMPL does it point
   that entry of the output's method table (one table shared by every output of
   wine's dxgi.dll) at a 60 Hz sleep. Where the wait works it changes nothing.

   It must link on its own (CMake's compiler checks may link it too), so the
   factory's interface id is defined here rather than taken from libdxguid. */
#define COBJMACROS
#define CINTERFACE
#include <windows.h>
#include <dxgi.h>

static HRESULT STDMETHODCALLTYPE waitSixtiethOfASecond (IDXGIOutput* self)
{
    (void) self;
    Sleep (16);
    return S_OK;
}

static const IID factoryInterfaceId = { 0x7b7166ec, 0x21c7, 0x44ae, { 0xb2, 0x1a, 0xc9, 0xae, 0x32, 0x1a, 0xe3, 0x69 } };

typedef HRESULT (WINAPI* CreateFactoryFunction) (REFIID, void**);

__attribute__ ((constructor)) static void replaceMissingVBlankWait (void)
{
    /* dxgi.dll stays loaded: the patched table lives in it. */
    HMODULE dxgi = LoadLibraryA ("dxgi.dll");

    if (dxgi == NULL)
        return;

    CreateFactoryFunction createFactory = (CreateFactoryFunction) (void*) GetProcAddress (dxgi, "CreateDXGIFactory");
    IDXGIFactory* factory = NULL;

    if (createFactory == NULL || FAILED (createFactory (&factoryInterfaceId, (void**) &factory)))
        return;

    IDXGIAdapter* adapter = NULL;
    IDXGIOutput* output = NULL;

    if (SUCCEEDED (IDXGIFactory_EnumAdapters (factory, 0, &adapter))
        && SUCCEEDED (IDXGIAdapter_EnumOutputs (adapter, 0, &output))
        && IDXGIOutput_WaitForVBlank (output) == E_NOTIMPL)
    {
        IDXGIOutputVtbl* table = (IDXGIOutputVtbl*) output->lpVtbl;
        DWORD protection = 0;

        if (VirtualProtect (&table->WaitForVBlank, sizeof (void*), PAGE_READWRITE, &protection))
        {
            table->WaitForVBlank = waitSixtiethOfASecond;
            VirtualProtect (&table->WaitForVBlank, sizeof (void*), protection, &protection);
        }
    }

    if (output != NULL)
        IDXGIOutput_Release (output);

    if (adapter != NULL)
        IDXGIAdapter_Release (adapter);

    IDXGIFactory_Release (factory);
}
