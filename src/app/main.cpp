// PLACEHOLDER: replaced by the module owner.
int main() { return 0; }
