// The start-up of the small program.
void RegisterPanels();

int main()
{
    RegisterPanels();
    return 0;
}
