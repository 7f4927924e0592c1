// A processor that says what it does without quoting its command form.
VT_PROCESSOR(QuietCp)
