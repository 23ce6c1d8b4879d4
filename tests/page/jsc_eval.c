/* Evaluates one classic script in a fresh JavaScriptCore context (the engine of the embedded
 * browser) and prints the value of its last expression; an exception is printed after
 * "exception: " and exits with 1. Usage: jsc_eval SCRIPT_FILE */
#include <JavaScriptCore/JavaScript.h>
#include <stdio.h>
#include <stdlib.h>

static char* readFile(const char* path)
{
    FILE* file = fopen(path, "rb");
    if (!file)
        return NULL;
    fseek(file, 0, SEEK_END);
    const long size = ftell(file);
    fseek(file, 0, SEEK_SET);
    char* text = malloc((size_t) size + 1);
    const size_t got = text ? fread(text, 1, (size_t) size, file) : 0;
    fclose(file);
    if (!text || got != (size_t) size)
    {
        free(text);
        return NULL;
    }
    text[size] = 0;
    return text;
}

int main(int argc, char** argv)
{
    char* text = argc == 2 ? readFile(argv[1]) : NULL;
    if (!text)
    {
        fprintf(stderr, "usage: jsc_eval SCRIPT_FILE (a readable file)\n");
        return 2;
    }
    JSGlobalContextRef context = JSGlobalContextCreate(NULL);
    JSStringRef script = JSStringCreateWithUTF8CString(text);
    JSValueRef exception = NULL;
    JSValueRef result = JSEvaluateScript(context, script, NULL, NULL, 1, &exception);
    JSStringRef shown = JSValueToStringCopy(context, exception ? exception : result, NULL);
    const size_t capacity = JSStringGetMaximumUTF8CStringSize(shown);
    char* out = malloc(capacity);
    JSStringGetUTF8CString(shown, out, capacity);
    printf("%s%s\n", exception ? "exception: " : "", out);
    free(out);
    JSStringRelease(shown);
    JSStringRelease(script);
    JSGlobalContextRelease(context);
    free(text);
    return exception ? 1 : 0;
}
