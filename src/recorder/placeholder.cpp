// Placeholder until this subsystem lands.
