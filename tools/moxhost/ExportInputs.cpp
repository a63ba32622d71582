// Choosing the reader of an edit by its inputs, and building or loading its timeline.
#include "ExportInputs.h"
#include "Document.h"
#include "InputGrammar.h"

namespace moxhost {

bool ReadEdit(const Options& options, EditInput* edit, bool* usage, std::string* error) {
    const Args& inputs = options.Positional();
    *usage = true;
    if (inputs.empty() && !options.Has("inputs")) return *error = "missing input", false;
    if (inputs.size() == 1 && !options.Has("inputs") && IsDocumentPath(inputs[0])) {
        edit->document = inputs[0];
        return true;
    }
    for (const std::string& text : inputs) {
        if (IsDocumentPath(text)) return *error = "a saved document (" + text + ") is rendered alone", false;
        edit->plan.clips.emplace_back();
        if (!ParseInput(text, &edit->plan.clips.back(), error)) return false;
    }
    *usage = false;
    if (options.Has("inputs") && !ReadInputList(options.Text("inputs"), &edit->plan, error)) return false;
    if (edit->plan.clips.empty()) return *error = "the input list " + options.Text("inputs") + " names no input", false;
    return true;
}

bool MakeTimeline(const EditInput& edit, const ExportSettings& settings, ExportTimeline* out, Notes* notes,
                  std::string* error) {
    if (edit.document.empty()) return BuildTimeline(edit.plan, settings, out, notes, error);
    if (settings.width > 0 || settings.fps.num > 0 || settings.highlight || settings.clicks)
        notes->Add("--size, --fps and --filters do not change a saved document", edit.document);
    return LoadDocument(edit.document, out, error);
}

}  // namespace moxhost
