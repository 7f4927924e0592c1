// The status block: a description of its own, else the operation's name
// with the outcome.
int ResultReporter::handleOutput(int rc, const std::string& description)
{
    if (description.empty() && !m_operationName->empty()) {
        std::string op = *m_operationName + (rc != 0 ? " Failed." : " Succeeded.");
        status["Description"] = json::String(op);
    }
    return rc;
}
