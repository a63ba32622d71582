// The operations of IMoxRender after IUnknown, in slot order (the slot of each at the end
// of its line): MOX_RENDER_OP(result, name, (parameters)). The interface and every class
// that declares all of them expand this one list: define MOX_RENDER_OP, include this file,
// undefine it. No include guard on purpose.
MOX_RENDER_OP(HRESULT, Prepare, (IMoxFrame * target))                                                 // 3
MOX_RENDER_OP(HRESULT, Render, (IMoxFrame * target))                                                  // 4
MOX_RENDER_OP(HRESULT, Seek, (std::int32_t frame, std::int32_t* reached))                             // 5
MOX_RENDER_OP(HRESULT, Advance, (std::int32_t count, std::int32_t* done))                             // 6
MOX_RENDER_OP(std::int32_t, GetPosition, ())                                                          // 7
MOX_RENDER_OP(HRESULT, Close, ())                                                                     // 8
MOX_RENDER_OP(HRESULT, Control, (std::int32_t code, std::intptr_t parameter, std::uint32_t* result))  // 9
