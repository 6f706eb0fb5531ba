// Placeholder until the application logic lands.
