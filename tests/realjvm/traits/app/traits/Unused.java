package traits;

/** Never used: its superclass is in a library the application does not
    ship. A runtime that loads classes when first used never notices. */
public class Unused extends absent.Base {
}
