// "/cx/ex/sx show thing": a processor whose form is quoted.
VT_PROCESSOR(ThingShowCp)
