// The small runtime veskmurl.wasm needs beside wasi-libc: heap growth that tells the page, and the
// setjmp/longjmp bookkeeping hook the page's loader expects to find.
#include <errno.h>
#include <stdint.h>

__attribute__((import_module("env"), import_name("emscripten_notify_memory_growth")))
void emscripten_notify_memory_growth(uint32_t memoryIndex);

// The allocator grows the heap only through sbrk; every growth is reported so the page can renew its
// typed-array views of the memory.
void* sbrk(intptr_t increment)
{
    const uintptr_t pageSize = 65536;
    if (increment == 0)
        return (void*) (__builtin_wasm_memory_size(0) * pageSize);
    if (increment < 0 || ((uintptr_t) increment % pageSize) != 0)
    {
        errno = EINVAL;
        return (void*) -1;
    }
    const uintptr_t previousPages = __builtin_wasm_memory_grow(0, (uintptr_t) increment / pageSize);
    if (previousPages == (uintptr_t) -1)
    {
        errno = ENOMEM;
        return (void*) -1;
    }
    emscripten_notify_memory_growth(0);
    return (void*) (previousPages * pageSize);
}

static int threw = 0;
static int threwValue = 0;

__attribute__((export_name("setThrew"))) void setThrew(int value, int extra)
{
    if (threw == 0)
    {
        threw = value;
        threwValue = extra;
    }
}
