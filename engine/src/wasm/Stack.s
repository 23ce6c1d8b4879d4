# Stack-pointer access for the page's loader: read and restore the shadow stack pointer.
  .globaltype __stack_pointer, i32

  .globl _emscripten_stack_restore
  .export_name _emscripten_stack_restore, _emscripten_stack_restore
  .type _emscripten_stack_restore,@function
_emscripten_stack_restore:
  .functype _emscripten_stack_restore (i32) -> ()
  local.get 0
  global.set __stack_pointer
  end_function

  .globl emscripten_stack_get_current
  .export_name emscripten_stack_get_current, emscripten_stack_get_current
  .type emscripten_stack_get_current,@function
emscripten_stack_get_current:
  .functype emscripten_stack_get_current () -> (i32)
  global.get __stack_pointer
  end_function
